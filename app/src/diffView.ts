import type { ConflictTexts, DiffLine } from "./api";
import { h } from "./dom";

function cell(kind: string, text: string | undefined, side: "mine" | "theirs") {
  const present = text !== undefined;
  return h("td", { class: `diff-cell ${present ? kind : "absent"} ${side}` }, present ? text || " " : "");
}

// Both texts side by side, line against line; long runs of unchanged lines fold down to their
// edges so the differences stay in view.
export function diffTable(conflict: ConflictTexts): HTMLElement {
  const body = h("tbody");
  const lines: DiffLine[] = conflict.diff ?? [];
  const context = 2;
  const changedAt = lines.map((l) => l.kind !== "same");
  const near = (i: number) => {
    for (let j = Math.max(0, i - context); j <= Math.min(lines.length - 1, i + context); j++) if (changedAt[j]) return true;
    return false;
  };
  let skipped = 0;
  const flushSkipped = () => {
    if (!skipped) return;
    body.append(h("tr", { class: "diff-skip" }, h("td", { colspan: "2" }, `${skipped} unchanged ${skipped === 1 ? "line" : "lines"}`)));
    skipped = 0;
  };
  lines.forEach((line, i) => {
    if (line.kind === "same" && !near(i)) {
      skipped++;
      return;
    }
    flushSkipped();
    const mine = line.kind === "added" ? undefined : line.mine;
    const theirs = line.kind === "removed" ? undefined : line.theirs ?? (line.kind === "same" ? line.mine : undefined);
    body.append(h("tr", { class: `diff-row ${line.kind}` }, cell(line.kind, mine, "mine"), cell(line.kind, theirs, "theirs")));
  });
  flushSkipped();
  if (!lines.length) body.append(h("tr", {}, h("td", { colspan: "2", class: "empty" }, "The two versions are the same.")));
  return h(
    "table",
    { class: "diff" },
    h("thead", {}, h("tr", {}, h("th", {}, "Mine"), h("th", {}, "Theirs"))),
    body,
  );
}

export function resolveButtons(onTake: (take: "mine" | "theirs" | "merge") => void): HTMLElement {
  return h(
    "div",
    { class: "resolve-actions" },
    h("button", { class: "primary", "data-take": "mine", onclick: () => onTake("mine") }, "Keep mine"),
    h("button", { "data-take": "theirs", onclick: () => onTake("theirs") }, "Take theirs"),
    h("button", { "data-take": "merge", onclick: () => onTake("merge") }, "Merge both"),
  );
}
