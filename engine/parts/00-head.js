/*
 * Zolvira portal engine.
 *
 * One classic script, injected by the shell into every page of its hidden portal windows. In an
 * agency page it defines `window.__zolvo` ({run, cancel}) and makes every request as a
 * same-origin request of that page; loaded with require() under Node it installs nothing and
 * exports its functions, so that any transport serving the portal's pages can drive it.
 *
 * Pages are read as a browser tokenizes them, by one small reader of our own that runs alike in
 * WebKit and under Node: comments and script bodies ignored, tag ends found past quoted values,
 * names in any case, values in any quotes, the whole table of character references, and tables
 * built row by row with implied closings, so that lists are read by their heading texts. Every
 * scan is written with indexOf and memoised finders rather than backtracking patterns, so that a
 * hostile page (unclosed tags, huge blank runs, deep nesting) is read in linear time.
 *
 * This file is made by engine/join.js from engine/parts/, joined in name order: edit the parts,
 * then run `node engine/join.js`. A test fails while this file and its parts differ.
 */
(function zolvoEngine(root) {
  'use strict';

  // ---------------------------------------------------------------------------------------------
  // Constants

  const RISULTANZE = '/territorio/Visure';
  const SISTER = '/CitizenIspezioni/Vis';
  const PUBLIC = '/CitizenVisure';
  const SISTER_CAPTCHA = '/CitizenIspezioni/captcha?type=i';
  const PUBLIC_CAPTCHA = PUBLIC + '/captcha?type=i';
  const DEFAULT_DOMAIN = 'agenziaentrate.gov.it';
  const BASE64_PIECE = 32768;

