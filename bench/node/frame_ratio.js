// SPDX-License-Identifier: MIT
// Times each scene frame natively (build/kelmori-bench, BM_Frame) and in WebAssembly under
// node (build-web/kelmori-node-bench.js) side by side: rounds that alternate the two, so that
// a change in the machine's load moves both alike; prints the medians and their ratio against
// the target (WebAssembly at most 10 times the native frame), and writes them into
// docs/performance.md (see bench/figures_section.sh).
//
//   node bench/node/frame_ratio.js [NATIVE_BUILD] [WEB_BUILD] [ROUNDS]
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");

// How busy the machine was before the first round.
const loadAtStart = fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

const [nativeBuild = "build", webBuild = "build-web", roundsText = "5"] = process.argv.slice(2);
const rounds = Number(roundsText);
const target = 10;
const seconds = 0.5;  // each scene's time in each round, native and WebAssembly alike

const native = {};
const web = {};
const add = (table, name, ns) => (table[name] = table[name] || []).push(ns);

for (let round = 1; round <= rounds; ++round) {
  const report = JSON.parse(execFileSync(path.join(nativeBuild, "kelmori-bench"), [
    "--benchmark_filter=^BM_Frame/", `--benchmark_min_time=${seconds}`,
    "--benchmark_format=json",
  ], { stdio: ["ignore", "pipe", "ignore"] }));
  for (const run of report.benchmarks) {
    const scale = { ns: 1, us: 1e3, ms: 1e6 }[run.time_unit];
    add(native, run.name, run.real_time * scale);
  }
  const lines = execFileSync("node", [path.join(webBuild, "kelmori-node-bench.js"), `${seconds}`],
                             { encoding: "utf8" });
  for (const line of lines.trim().split("\n")) {
    const run = JSON.parse(line);
    add(web, run.name, run.ns);
  }
  process.stderr.write(`round ${round} of ${rounds} done\n`);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const column = (text, width) => String(text).padStart(width);
console.log(`Scene frames, native against WebAssembly under node ${process.version}` +
            ` (medians of ${rounds} alternating rounds)`);
console.log(`${"scene frame".padEnd(20)}${column("native ns", 12)}${column("WebAssembly ns", 16)}` +
            `${column("ratio", 8)}   target`);
const table = [
  `Medians of ${rounds} rounds alternating \`build/kelmori-bench --benchmark_filter=^BM_Frame/\`` +
      ` and \`build-web/kelmori-node-bench.js\` under node ${process.version}:`,
  "",
  "| scene frame | native ns | WebAssembly ns | ratio | target |",
  "|---|---:|---:|---:|---|",
];
for (const name of Object.keys(web)) {
  const n = median(native[name]);
  const w = median(web[name]);
  const ratio = w / n;
  const verdict = ratio <= target ? "met" : "NOT met";
  console.log(`${name.padEnd(20)}${column(n.toFixed(0), 12)}${column(w.toFixed(0), 16)}` +
              `${column(ratio.toFixed(2), 8)}   <= ${target}: ${verdict}`);
  table.push(`| \`${name}\` | ${n.toFixed(0)} | ${w.toFixed(0)} | ${ratio.toFixed(2)} |` +
             ` ≤ ${target}: ${verdict} |`);
}
execFileSync(path.join(__dirname, "..", "figures_section.sh"),
             ["wasm-frames", "make bench-web", loadAtStart],
             { input: table.join("\n") + "\n", stdio: ["pipe", "inherit", "inherit"] });
