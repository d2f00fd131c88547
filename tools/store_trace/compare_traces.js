// SPDX-License-Identifier: MIT
// Compares two traces of trace_stores.sh line by line: for each place in the source, how many
// values it stored, how many differ between the two builds, the largest gap between the two
// builds' margins where the values agree (how far their evaluations drifted apart, in units of
// the destination's last place) and the smallest margin of the first build that is not an exact
// tie (how close a value came to rounding the other way). Then the first differing values.
//
//   node compare_traces.js NATIVE_TRACE WASM_TRACE
"use strict";
const fs = require("fs");

// The lines of a file, read a block at a time: a trace of a run at 1000 fps is too large for
// one string.
function* lines(path) {
  const file = fs.openSync(path, "r");
  const block = Buffer.alloc(1 << 20);
  let rest = "";
  for (;;) {
    const read = fs.readSync(file, block, 0, block.length, null);
    if (read === 0) break;
    const text = rest + block.toString("latin1", 0, read);
    const parts = text.split("\n");
    rest = parts.pop();
    yield* parts;
  }
  if (rest) yield rest;
  fs.closeSync(file);
}

const [nativePath, wasmPath] = process.argv.slice(2);
const native = lines(nativePath);
const wasm = lines(wasmPath);
const places = new Map();
const differing = [];
let count = 0;
for (;;) {
  const a = native.next();
  const b = wasm.next();
  if (a.done || b.done) {
    if (!a.done || !b.done) console.log(`the traces differ in length after ${count} values`);
    break;
  }
  ++count;
  const [placeA, valueA, marginA] = a.value.split(" ");
  const [placeB, valueB, marginB] = b.value.split(" ");
  if (placeA !== placeB) {
    console.log(`value ${count}: ${placeA} against ${placeB}; the runs went different ways`);
    break;
  }
  let place = places.get(placeA);
  if (!place) {
    place = { count: 0, differ: 0, drift: 0, closest: Infinity };
    places.set(placeA, place);
  }
  ++place.count;
  const margin = Number(marginA);
  if (margin > 0) place.closest = Math.min(place.closest, margin);
  if (valueA !== valueB) {
    ++place.differ;
    if (differing.length < 20) differing.push(`value ${count}: ${a.value}  against  ${b.value}`);
  } else {
    place.drift = Math.max(place.drift, Math.abs(margin - Number(marginB)));
  }
}

const total = [...places.values()].reduce((sum, place) => sum + place.differ, 0);
console.log(`${count} values traced, ${total} differ`);
console.log(`${"place".padEnd(18)}${"values".padStart(10)}${"differ".padStart(8)}` +
            `${"drift".padStart(11)}${"closest".padStart(11)}`);
for (const [name, place] of [...places].sort()) {
  console.log(`${name.padEnd(18)}${String(place.count).padStart(10)}` +
              `${String(place.differ).padStart(8)}${place.drift.toExponential(2).padStart(11)}` +
              `${place.closest.toExponential(2).padStart(11)}`);
}
for (const line of differing) console.log(line);
