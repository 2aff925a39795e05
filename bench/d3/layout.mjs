// d3-force on the graph benchmark's graphs: many-body (θ 0.8), link and centre forces, 300
// ticks, as the yardstick for the layout's per-iteration time. Reads graphs written by
// bench_graph ({"nodes": n, "edges": [[s, t], …]}), prints one line per graph:
//   d3-force <file> nodes=<n> edges=<m> ticks=300 ms_per_tick=<x>
// Usage: node layout.mjs GRAPH.json …   (after `npm ci` in this folder)
import { readFileSync } from "node:fs";
import { forceCenter, forceLink, forceManyBody, forceSimulation } from "d3-force";

const TICKS = 300;

for (const file of process.argv.slice(2)) {
  const graph = JSON.parse(readFileSync(file, "utf8"));
  const best = [];
  for (let run = 0; run < 3; ++run) {
    const nodes = Array.from({ length: graph.nodes }, (_, i) => ({ index: i }));
    const links = graph.edges.map(([source, target]) => ({ source, target }));
    const simulation = forceSimulation(nodes)
      .force("charge", forceManyBody().theta(0.8))
      .force("link", forceLink(links))
      .force("center", forceCenter(0, 0))
      .stop();
    const start = process.hrtime.bigint();
    simulation.tick(TICKS);
    const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
    best.push(elapsed / TICKS);
  }
  best.sort((a, b) => a - b);
  console.log(`d3-force ${file} nodes=${graph.nodes} edges=${graph.edges.length} ticks=${TICKS} ms_per_tick=${best[0].toFixed(3)}`);
}
