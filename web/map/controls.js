// The map's own controls beside the library's: north and tilt (only where there are buildings to
// raise), and the credits kept folded until the user unfolds them.

import { PARCEL_ZOOM, FLAT_OPACITY, TILTED_OPACITY, buildingHeight } from './layers.js';

const TILT = 55;
const TILT_ZOOM = 15.5;
const NARROW = 700;

function arrow() {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  for (const [k, v] of Object.entries({ viewBox: '0 0 24 24', width: '18', height: '18', 'aria-hidden': 'true', class: 'map-north-arrow' })) svg.setAttribute(k, v);
  const up = document.createElementNS(ns, 'path');
  up.setAttribute('d', 'M12 3 L17 12 H7 Z');
  up.setAttribute('fill', 'currentColor');
  const down = document.createElementNS(ns, 'path');
  down.setAttribute('d', 'M12 21 L17 12 H7 Z');
  down.setAttribute('fill', 'currentColor');
  down.setAttribute('opacity', '0.35');
  svg.append(up, down);
  return svg;
}

/**
 * Puts the buttons "Nord in alto" and "Vista 3D" on a map with buildings; returns what takes
 * their listener away.
 */
export function addTilt(map, buildingSources) {
  let tilted = false;
  const group = document.createElement('div');
  group.className = 'maplibregl-ctrl maplibregl-ctrl-group map-tilt';
  const north = document.createElement('button');
  north.type = 'button';
  north.className = 'map-north';
  north.setAttribute('aria-label', 'Nord in alto');
  north.dataset.tip = 'Nord in alto';
  const needle = arrow();
  north.append(needle);
  const tilt = document.createElement('button');
  tilt.type = 'button';
  tilt.className = 'map-3d';
  tilt.textContent = '3D';
  tilt.setAttribute('aria-label', 'Vista 3D');
  tilt.dataset.tip = 'Vista 3D';
  tilt.setAttribute('aria-pressed', 'false');
  group.append(north, tilt);

  const bearingShown = () => {
    const bearing = map.getBearing();
    north.hidden = Math.abs(bearing) < 0.5;
    needle.style.transform = `rotate(${-bearing}deg)`;
  };
  bearingShown();
  map.on('rotate', bearingShown);

  north.addEventListener('click', () => map.easeTo({ bearing: 0 }));
  tilt.addEventListener('click', () => {
    tilted = !tilted;
    tilt.setAttribute('aria-pressed', String(tilted));
    for (const source of buildingSources) {
      map.setPaintProperty(`${source}-volume`, 'fill-extrusion-height', buildingHeight(tilted));
      map.setPaintProperty(`${source}-volume`, 'fill-extrusion-opacity', tilted ? TILTED_OPACITY : FLAT_OPACITY);
    }
    if (tilted) {
      map.dragRotate.enable();
      map.touchZoomRotate.enableRotation();
      const zoom = map.getZoom();
      map.easeTo({ pitch: TILT, bearing: map.getBearing(), ...(zoom >= PARCEL_ZOOM && zoom < TILT_ZOOM ? { zoom: TILT_ZOOM } : {}) });
    } else {
      map.dragRotate.disable();
      map.touchZoomRotate.disableRotation();
      map.easeTo({ pitch: 0, bearing: 0 });
    }
  });
  const narrow = (globalThis.innerWidth ?? Infinity) <= NARROW;
  const control = { onAdd: () => group, onRemove: () => group.remove() };
  map.addControl(control, narrow ? 'top-right' : 'bottom-right');
  return () => map.off('rotate', bearingShown);
}

/**
 * Keeps the credits folded behind their button until the user presses it: the library
 * unfolds them by itself while the map loads, and each time it does so unasked they are folded
 * again.
 */
export function keepCreditsFolded(container) {
  let wanted = false;
  const box = () => container.querySelector('.maplibregl-ctrl-attrib');
  const shown = (element) => element.classList.contains('maplibregl-compact-show');
  const fold = (element) => {
    element.classList.remove('maplibregl-compact-show');
    element.removeAttribute('open');
  };
  const watch = new MutationObserver(() => {
    const element = box();
    if (!element) return;
    if (shown(element) && !wanted) fold(element);
    else if (!shown(element)) wanted = false;
  });
  watch.observe(container, { subtree: true, attributes: true, attributeFilter: ['class', 'open'], childList: true });
  // In the capture phase, before the library's own toggle on the same press.
  const pressed = (event) => {
    const element = event.target instanceof Element && event.target.closest('.maplibregl-ctrl-attrib-button')?.parentElement;
    if (element) wanted = !shown(element);
  };
  container.addEventListener('click', pressed, true);
  const first = box();
  if (first) fold(first);
  return { disconnect: () => { watch.disconnect(); container.removeEventListener('click', pressed, true); } };
}
