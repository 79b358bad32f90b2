  // ---------------------------------------------------------------------------------------------
  // Tables

  /**
   * The tables of a page in one pass, as a browser builds them: rows and cells of each table
   * (cells and rows closed by the next one when their closing tags are missing, a nested table
   * kept apart from the rows around it), and every input with the table, row and cell that hold
   * it. Rows outside any table (a piece of a page) belong to a table of their own at index 0.
   */
  function tableModel(html) {
    const raw = text(html);
    if (modelIn === raw) return modelOut;
    const s = prepared(raw);
    const low = lowered(s);
    const tagEnd = tagEndFinder(s);
    const nextGt = finder(s, '>', false);
    const loose = { start: 0, open: 0, end: s.length, tag: '', rows: [], parent: null, inputs: [] };
    const tables = [loose];
    const allInputs = [];
    const stack = [{ table: loose, row: null, cell: null }];
    const top = () => stack[stack.length - 1];
    const closeCell = (level, at) => {
      if (level.cell) {
        level.cell.close = at;
        level.cell = null;
      }
    };
    const closeRow = (level, at) => {
      closeCell(level, at);
      if (level.row) {
        level.row.end = at;
        level.row = null;
      }
    };
    let i = 0;
    for (;;) {
      const lt = s.indexOf('<', i);
      if (lt === -1) break;
      let k = lt + 1;
      const closing = s.charCodeAt(k) === 47; /* / */
      if (closing) k += 1;
      let e = k;
      while (e < s.length && isAlnumCode(s.charCodeAt(e))) e += 1;
      if (e === k) {
        i = lt + 1;
        continue;
      }
      const name = low.slice(k, e);
      const gt = closing ? nextGt(e) : tagEnd(lt);
      if (gt === -1) break;
      const after = gt + 1;
      i = after;
      const level = top();
      if (!closing && name === 'table') {
        // Layout tables nest a few deep; past that a hostile page would make every cell hold the rest.
        if (stack.length > MAX_TABLE_DEPTH) continue;
        const table = { start: lt, open: after, end: s.length, tag: s.slice(lt, after), rows: [], parent: level, inputs: [] };
        table.cellOf = level.cell;
        tables.push(table);
        stack.push({ table, row: null, cell: null });
      } else if (closing && name === 'table') {
        if (stack.length > 1) {
          closeRow(level, lt);
          level.table.end = after;
          stack.pop();
        }
      } else if (name === 'tr') {
        closeRow(level, lt);
        if (!closing) {
          level.row = { start: lt, end: s.length, tag: s.slice(lt, after), cells: [], inputs: [], table: level.table };
          level.table.rows.push(level.row);
        } else {
          const last = level.table.rows[level.table.rows.length - 1];
          if (last && last.end === lt) last.end = after;
        }
      } else if (name === 'td' || name === 'th') {
        if (closing) {
          closeCell(level, lt);
        } else {
          closeCell(level, lt);
          if (!level.row) {
            level.row = { start: lt, end: s.length, tag: '', cells: [], inputs: [], table: level.table };
            level.table.rows.push(level.row);
          }
          level.cell = { name, tag: s.slice(lt, after), open: after, close: s.length };
          level.row.cells.push(level.cell);
        }
      } else if (!closing && name === 'input') {
        const input = { at: lt, tag: s.slice(lt, after), table: level.table, row: level.row, cell: level.cell };
        allInputs.push(input);
        level.table.inputs.push(input);
        if (level.row) level.row.inputs.push(input);
      } else if (closing && (name === 'tbody' || name === 'thead' || name === 'tfoot')) {
        closeRow(level, lt);
      }
    }
    // A table never closed ends its enclosing cell where it starts: what follows is its own.
    let shut = s.length;
    while (stack.length) {
      const level = stack.pop();
      closeRow(level, shut);
      shut = level.table.start;
    }
    modelIn = raw;
    modelOut = { s, raw, tables, inputs: allInputs };
    return modelOut;
  }

  const MAX_TABLE_DEPTH = 8;
  let modelIn = null;
  let modelOut = null;

  const inputAttributes = (input) => input.attrs || (input.attrs = attributes(input.tag));
  const cellText = (model, cell) => textOf(model.s.slice(cell.open, cell.close));
  const cellSpan = (cell, attr) => {
    const n = parseInt(text(attributes(cell.tag)[attr]), 10);
    return Number.isFinite(n) && n > 1 ? Math.min(n, 1000) : 1;
  };

  /** The first value of an input named `name` in a row, or null. */
  function rowValue(row, name) {
    for (const input of row.inputs) {
      const a = inputAttributes(input);
      if (a.name === name) return text(a.value);
    }
    return null;
  }

  /** A cell that heads a column: a `th`, or a `td` whose whole text is in bold. */
  function headingCell(model, cell) {
    if (cell.name === 'th') return true;
    const body = model.s.slice(cell.open, cell.close);
    if (textOf(body) === '') return true;
    const low = lowered(body);
    if (low.indexOf('<b') === -1 && low.indexOf('<strong') === -1) return false;
    return textOf(dropElements(dropElements(body, 'b'), 'strong')) === '';
  }

  /**
   * The columns of a table from its heading rows (th cells, or td cells all in bold, before the
   * first row of data), with colspan and rowspan: each column gets the titles over it, lower
   * case, from the top heading to the bottom one; data rows are the other rows.
   */
  function tableLayout(model, table) {
    const headRows = [];
    const dataRows = [];
    let thHeads = false;
    for (const row of table.rows) {
      // One cell over the whole table is a caption or a section line, never the columns' titles;
      // once titles are written in th, a bold line below them is no title either.
      const lone = row.cells.length === 1 && (row.cells[0].name !== 'th' || cellSpan(row.cells[0], 'colspan') > 1);
      const heading = row.cells.length > 0 && !lone && row.inputs.length === 0 &&
        row.cells.every((c) => (thHeads ? c.name === 'th' : headingCell(model, c))) &&
        row.cells.some((c) => cellText(model, c) !== '');
      if (heading && dataRows.length === 0) {
        headRows.push(row);
        if (row.cells.some((c) => c.name === 'th')) thHeads = true;
      } else if (!heading) {
        dataRows.push(row);
      }
    }
    const grid = [];
    const taken = [];
    headRows.forEach((row, r) => {
      taken[r] = taken[r] || [];
      let col = 0;
      for (const cell of row.cells) {
        while (taken[r][col]) col += 1;
        const span = cellSpan(cell, 'colspan');
        const down = Math.min(cellSpan(cell, 'rowspan'), headRows.length - r);
        const title = lowered(cellText(model, cell));
        for (let c = col; c < col + span; c += 1) {
          for (let d = r; d < r + down; d += 1) {
            taken[d] = taken[d] || [];
            taken[d][c] = true;
          }
          grid[c] = grid[c] || [];
          if (title && grid[c][grid[c].length - 1] !== title) grid[c].push(title);
        }
        col += span;
      }
    });
    const columns = Array.from({ length: grid.length }, (_, c) => {
      const titles = grid[c] || [];
      const leaf = titles.length ? titles[titles.length - 1] : '';
      return { leaf, whole: titles.join(' ') };
    });
    return { columns, dataRows };
  }

  /** The data cells of a row placed under the columns they stand in (colspan counted). */
  function placedCells(model, row) {
    const values = [];
    let col = 0;
    for (const cell of row.cells) {
      const span = cellSpan(cell, 'colspan');
      values[col] = cellText(model, cell);
      col += span;
    }
    return { values, width: col };
  }

  /** Finds columns by the start of their titles; each question is answered once per table. */
  function titleIndex(columns) {
    const known = new Map();
    const find = (names) => {
      const key = names.join('\u0000');
      let at = known.get(key);
      if (at === undefined) {
        at = columns.findIndex((c) => names.some((n) => c.leaf.startsWith(n) || c.whole.startsWith(n)));
        known.set(key, at);
      }
      return at;
    };
    find.exactly = (title) => {
      const key = '=' + title;
      let at = known.get(key);
      if (at === undefined) {
        at = columns.findIndex((c) => c.leaf === title);
        known.set(key, at);
      }
      return at;
    };
    find.count = columns.length;
    return find;
  }

  /** Reads a row's data cells by the titles of its columns (the first title that begins so). */
  function cellReader(columns, model, row) {
    const { values } = placedCells(model, row);
    const at = (i) => (i === -1 ? '' : text(values[i]));
    const read = (...names) => at(columns(names));
    read.exactly = (title) => at(columns.exactly(title));
    read.hasData = row.cells.length > 0;
    return read;
  }

  /**
   * Whether a row of a list is no record: a footer (totals, pages, "Successiva"), one cell over
   * the whole table, or the portal's "nothing found" line.
   */
  function notARecord(model, row, width) {
    const { values, width: used } = placedCells(model, row);
    const filled = values.filter((v) => v).length;
    if (row.cells.length <= 1 && width > 1) return true;
    if (used < width / 2 && filled <= 1) return true;
    const all = values.join(' ');
    return filled <= 2 && (PAGER.test(all) || /^\s*total/i.test(all) || NOTHING_FOUND.test(all));
  }

  const PAGER = /\bpagin[ae]\b|\bsuccessiv|\bprecedent|^\s*(?:[<>«»]+|\d+(?:\s+\d+)*)\s*$/i;


