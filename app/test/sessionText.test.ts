import { test } from "node:test";
import assert from "node:assert/strict";
import { ChangeSet, Text } from "@codemirror/state";
import { linkTitle, minimalChange, sequentialChanges, spliceRows } from "../src/sessionText";
import type { Change, Row } from "../src/api";

function applyInOrder(text: string, changes: Change[]): string {
  for (const c of changes) text = text.slice(0, c.from) + c.insert + text.slice(c.to);
  return text;
}

test("a transaction's changes, applied one after another, give the editor's new text", () => {
  const doc = "alpha\nbeta\ngamma 🦓\ndelta";
  const cases: { name: string; spec: { from: number; to?: number; insert?: string }[] }[] = [
    { name: "one insertion", spec: [{ from: 5, insert: "!" }] },
    { name: "insertions growing the text before later ones", spec: [{ from: 0, insert: "- " }, { from: 6, insert: "\n- " }, { from: 11, insert: "- " }] },
    { name: "deletions shrinking it", spec: [{ from: 0, to: 6 }, { from: 11, to: 17 }] },
    { name: "replacements of different lengths, across a surrogate pair", spec: [{ from: 1, to: 3, insert: "LONGER" }, { from: 17, to: 19, insert: "" }, { from: 20, to: 25, insert: "x" }] },
  ];
  for (const { name, spec } of cases) {
    const set = ChangeSet.of(spec, doc.length);
    const expected = set.apply(Text.of(doc.split("\n"))).toString();
    assert.equal(applyInOrder(doc, sequentialChanges(set)), expected, name);
  }
});

test("the minimal change keeps the unchanged ends, and turns one text into the other", () => {
  const cases: [string, string, Change | null][] = [
    ["same", "same", null],
    ["abc", "abXc", { from: 2, to: 2, insert: "X" }],
    ["line one\nline two\n", "line one\n", { from: 9, to: 18, insert: "" }],
    ["aaa", "aaaa", { from: 3, to: 3, insert: "a" }],
    ["", "new", { from: 0, to: 0, insert: "new" }],
  ];
  for (const [before, after, expected] of cases) {
    const change = minimalChange(before, after);
    assert.deepEqual(change, expected, `${JSON.stringify(before)} → ${JSON.stringify(after)}`);
    if (change) assert.equal(applyInOrder(before, [change]), after);
  }
});

test("a row splice replaces the rows it names and leaves the list it was given alone", () => {
  const row = (c: string): Row => ({ classes: [c], depth: 0, folded: false, hasChildren: false });
  const rows = [row("a"), row("b"), row("c")];
  const cases: [number, number, string[], string[]][] = [
    [1, 1, ["x", "y"], ["a", "x", "y", "c"]],
    [0, 3, [], []],
    [3, 0, ["d"], ["a", "b", "c", "d"]],
  ];
  for (const [from, remove, insert, expected] of cases) {
    const next = spliceRows(rows, { from, remove, insert: insert.map(row) });
    assert.deepEqual(next.map((r) => r.classes[0]), expected);
  }
  assert.deepEqual(rows.map((r) => r.classes[0]), ["a", "b", "c"]);
});

test("a wiki link's target drops its shown text and heading", () => {
  for (const [inner, title] of [["Plan", "Plan"], ["Plan|the plan", "Plan"], ["Plan#Goals", "Plan"], [" Plan #Goals|x", "Plan"]]) {
    assert.equal(linkTitle(inner), title, inner);
  }
});
