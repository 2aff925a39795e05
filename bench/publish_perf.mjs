// Templates, daily notes and publishing through the app's API on the 10,000-note corpus:
//   template  a note made from a template with a parameter (POST, written and indexed)
//   daily     opening today's daily note once it exists
//   calendar  the days of a month that have a note
//   preview   one note as HTML
//   bind      a tag's notes bound to EPUB, from the request to the finished job (polled)
//   during    the answer time of a small request (the job's state, on the main queue) while that
//             binding runs: the main queue stays free
//   overview  the overview's answer time, alone and while binding (it sums the whole index)
// Prints the median and spread of each. Not a ctest test: a benchmark.
//
//   node bench/publish_perf.mjs [--binary build/quillbook] [--corpus /tmp/corpus10k] [--runs 5] [--tag TAG]
//
// The corpus (gen_corpus.py --notes 10000) is copied into a temporary folder, `quillbook serve`
// runs on a free loopback port with a HOME of its own.
import { cpSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { startServer } from "../tests/e2e/harness.mjs";
import { benchInputs, option } from "./app_bench.mjs";

const { binary, corpus, runs } = benchInputs({ runs: "5", browser: false });

const root = mkdtempSync(path.join(os.tmpdir(), "qb-publish-perf-"));
const collection = { root, home: path.join(root, "home"), folder: path.join(root, "notes") };
mkdirSync(collection.home, { recursive: true });
cpSync(corpus, collection.folder, { recursive: true });

const server = await startServer(collection, { program: binary, timeoutMs: 300000 });
const login = await fetch(server.url, { redirect: "manual" });
const cookie = login.headers.get("set-cookie").split(";")[0];
const call = async (method, route, body) => {
  const started = performance.now();
  const response = await fetch(server.origin + route, {
    method,
    headers: { Cookie: cookie, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = response.status === 204 ? null : await response.json();
  if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${JSON.stringify(json)}`);
  return { json, ms: performance.now() - started };
};
const stats = (name, values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`${name.padEnd(9)} median ${at(0.5).toFixed(1)} ms  min ${sorted[0].toFixed(1)}  p95 ${at(0.95).toFixed(1)}  max ${sorted.at(-1).toFixed(1)}  (n=${values.length})`);
};

try {
  const { json: saved } = await call("POST", "/api/templates", {
    name: "Bench",
    titleTemplate: "Bench {{topic}}",
    bodyTemplate: "# {{title}}\n\n{{cursor}}\n",
    parameters: [{ name: "topic", label: "Topic", type: "text", required: true }],
  });
  const template = [];
  for (let i = 0; i < runs * 4; i++) template.push((await call("POST", `/api/templates/${saved.template.id}/notes`, { params: { topic: `run ${i}` } })).ms);
  stats("template", template);

  await call("POST", "/api/daily", { seed: "activity" });
  const daily = [];
  for (let i = 0; i < runs * 4; i++) daily.push((await call("POST", "/api/daily", { seed: "blank" })).ms);
  stats("daily", daily);
  const calendar = [];
  for (let i = 0; i < runs * 4; i++) calendar.push((await call("GET", "/api/daily")).ms);
  stats("calendar", calendar);

  const { json: listed } = await call("GET", "/api/notes?sort=modified&limit=50");
  const preview = [];
  for (const note of listed.notes.slice(0, runs * 4)) preview.push((await call("GET", `/api/notes/${note.id}/html`)).ms);
  stats("preview", preview);

  // The tag with the most notes, unless one is named.
  const { json: tags } = await call("GET", "/api/tags");
  const tag = option("tag", [...tags.tags].sort((a, b) => b.count - a.count)[0].path);
  const count = tags.tags.find((t) => t.path === tag)?.count ?? "?";
  const overviewAlone = [];
  for (let i = 0; i < runs; i++) overviewAlone.push((await call("GET", "/api/overview")).ms);
  const bind = [];
  const during = [];
  const overviewDuring = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    const { json } = await call("POST", "/api/bind", { tag, spec: "Plain", format: "epub" });
    for (;;) {
      overviewDuring.push((await call("GET", "/api/overview")).ms);
      const { json: polled, ms } = await call("GET", `/api/bind/jobs/${json.job.id}`);
      during.push(ms);
      if (polled.job.state === "failed") throw new Error(polled.job.error);
      if (polled.job.state === "done") break;
    }
    bind.push(performance.now() - started);
  }
  stats(`bind`, bind);
  console.log(`          (#${tag}: ${count} notes)`);
  stats("during", during);
  stats("overview", overviewAlone);
  stats("ov. bind", overviewDuring);
} finally {
  await server.stop();
  rmSync(root, { recursive: true, force: true });
}
