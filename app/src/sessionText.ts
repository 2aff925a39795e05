// The text arithmetic between CodeMirror and the server's editing session, kept apart from the
// view so it can be tested without a browser.
import type { ChangeSet } from "@codemirror/state";
import type { Change, Row, RowSplice } from "./api";

// "[[Title|shown text]]" and "[[Title#Heading]]" both point at Title.
export function linkTitle(inner: string): string {
  return inner.split("|")[0].split("#")[0].trim();
}

// A transaction's changes as the server wants them: in order, each against the text the previous
// one left.
export function sequentialChanges(changes: ChangeSet): Change[] {
  const out: Change[] = [];
  let delta = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    const text = inserted.toString();
    out.push({ from: fromA + delta, to: toA + delta, insert: text });
    delta += text.length - (toA - fromA);
  });
  return out;
}

export function spliceRows(rows: Row[], splice: RowSplice): Row[] {
  const next = rows.slice();
  next.splice(splice.from, splice.remove, ...splice.insert);
  return next;
}

// The smallest single replacement turning `before` into `after`, so the cursor outside the changed
// stretch stays where it was.
export function minimalChange(before: string, after: string): Change | null {
  if (before === after) return null;
  let start = 0;
  const limit = Math.min(before.length, after.length);
  while (start < limit && before.charCodeAt(start) === after.charCodeAt(start)) start++;
  let endBefore = before.length;
  let endAfter = after.length;
  while (endBefore > start && endAfter > start && before.charCodeAt(endBefore - 1) === after.charCodeAt(endAfter - 1)) {
    endBefore--;
    endAfter--;
  }
  return { from: start, to: endBefore, insert: after.slice(start, endAfter) };
}
