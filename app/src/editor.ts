// The note editor: CodeMirror shows the session's visible text; every change goes to the server's
// editing session, which answers with the rows' classes. Outline commands run on the server and
// come back as replacements, so the outline logic exists only once.
import { Annotation, ChangeSet, Compartment, EditorSelection, EditorState, Prec, StateEffect, StateField, Text, Transaction } from "@codemirror/state";
import type { Range } from "@codemirror/state";
import {
  Decoration,
  EditorView,
  GutterMarker,
  MatchDecorator,
  ViewPlugin,
  drawSelection,
  gutter,
  highlightActiveLine,
  keymap,
} from "@codemirror/view";
import type { DecorationSet, KeyBinding, ViewUpdate } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { autocompletion } from "@codemirror/autocomplete";
import type { Completion, CompletionContext, CompletionResult } from "@codemirror/autocomplete";
import { highlightSelectionMatches, search, searchKeymap } from "@codemirror/search";
import { tags as t } from "@lezer/highlight";
import { APIError, api } from "./api";
import type { Change, ConflictTexts, Row, RowSplice, SessionBody } from "./api";
import { commandKeys } from "./commandKeys";
import { linkTitle, minimalChange, sequentialChanges, spliceRows } from "./sessionText";

const remote = Annotation.define<boolean>();
const setRows = StateEffect.define<Row[]>();

const rowsField = StateField.define<Row[]>({
  create: () => [],
  update(rows, tr) {
    for (const effect of tr.effects) if (effect.is(setRows)) rows = effect.value;
    return rows;
  },
});

// One decoration per distinct set of classes, shared by every row that has it: a long outline
// has tens of thousands of rows and a few dozen such sets.
const lineDecorations = new Map<string, Decoration>();
function lineDecoration(classes: string): Decoration {
  let decoration = lineDecorations.get(classes);
  if (!decoration) lineDecorations.set(classes, (decoration = Decoration.line({ class: classes })));
  return decoration;
}

// Hidden rows vanish with the line break before them (or after, at the top), so no empty line is
// left where they were. These replace whole lines, so they belong to the state, not the viewport.
function hiddenRowDecorations(state: EditorState, rows: Row[]): DecorationSet {
  const ranges: Range<Decoration>[] = [];
  const doc = state.doc;
  const count = Math.min(rows.length, doc.lines);
  for (let i = 0; i < count; i++) {
    if (!rows[i].classes.includes("hidden")) continue;
    const hiddenStart = i + 1;
    while (i + 1 < count && rows[i + 1].classes.includes("hidden")) i++;
    const last = doc.line(i + 1);
    if (hiddenStart > 1) ranges.push(Decoration.replace({}).range(doc.line(hiddenStart - 1).to, last.to));
    else ranges.push(Decoration.replace({}).range(0, Math.min(last.to + 1, doc.length)));
  }
  return Decoration.set(ranges);
}

const hiddenRowsField = StateField.define<DecorationSet>({
  create: (state) => hiddenRowDecorations(state, state.field(rowsField)),
  update(decorations, tr) {
    if (tr.effects.some((e) => e.is(setRows))) return hiddenRowDecorations(tr.state, tr.state.field(rowsField));
    return tr.docChanged ? decorations.map(tr.changes) : decorations;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// The rows' classes on the lines in view only: a long outline has tens of thousands of rows,
// and styling all of them up front was most of the time it took to open.
function visibleRowClasses(view: EditorView): DecorationSet {
  const rows = view.state.field(rowsField);
  const doc = view.state.doc;
  const ranges: Range<Decoration>[] = [];
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to; ) {
      const line = doc.lineAt(pos);
      const row = rows[line.number - 1];
      if (row && !row.classes.includes("hidden")) {
        const classes = row.classes.map((c) => `qb-${c}`);
        if (row.folded && !row.classes.includes("folded")) classes.push("qb-folded");
        if (classes.length) ranges.push(lineDecoration(classes.join(" ")).range(line.from));
      }
      pos = line.to + 1;
    }
  }
  return Decoration.set(ranges);
}

const rowClassPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = visibleRowClasses(view);
    }
    update(update: ViewUpdate) {
      const rowsChanged = update.transactions.some((tr) => tr.effects.some((e) => e.is(setRows)));
      // Until the server's rows for an edit arrive, the styled lines move with the text.
      if (rowsChanged || update.viewportChanged) this.decorations = visibleRowClasses(update.view);
      else if (update.docChanged) this.decorations = this.decorations.map(update.changes);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

class FoldMarker extends GutterMarker {
  constructor(readonly folded: boolean) {
    super();
  }
  eq(other: FoldMarker) {
    return other.folded === this.folded;
  }
  toDOM() {
    const span = document.createElement("span");
    span.className = this.folded ? "qb-fold-marker qb-fold-closed" : "qb-fold-marker";
    span.textContent = this.folded ? "▸" : "▾";
    span.title = this.folded ? "Unfold" : "Fold";
    return span;
  }
}
const openMarker = new FoldMarker(false);
const closedMarker = new FoldMarker(true);

// Wiki links and tags become marks carrying their target, so a click needs no parsing.
const wikiLinkMatcher = new MatchDecorator({
  regexp: /\[\[([^\[\]\n]+?)\]\]/g,
  decoration: (match) =>
    Decoration.mark({ class: "qb-wikilink", attributes: { "data-title": linkTitle(match[1]) } }),
});
const tagMatcher = new MatchDecorator({
  regexp: /(?:^|(?<=\s))#([\p{L}\p{N}_][\p{L}\p{N}_\/-]*)/gu,
  decoration: (match) => Decoration.mark({ class: "qb-tag", attributes: { "data-tag": match[1] } }),
});

function matcherPlugin(matcher: MatchDecorator) {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = matcher.createDeco(view);
      }
      update(update: ViewUpdate) {
        this.decorations = matcher.updateDeco(update, this.decorations);
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}

export { commandKeys } from "./commandKeys";
export type { CommandKey } from "./commandKeys";

export type SaveState = "saved" | "editing" | "saving" | "conflict" | "error";

export interface EditorHost {
  onSaveState(state: SaveState, detail?: string): void;
  onConflict(conflict: ConflictTexts): void;
  onHoisted(hoisted: null | { title: string }): void;
  openTitle(title: string): void;
  openTag(tag: string): void;
  showHelp(): void;
}

const highlight = HighlightStyle.define([
  { tag: t.heading, fontWeight: "650" },
  { tag: t.strong, fontWeight: "650" },
  { tag: t.emphasis, fontStyle: "italic" },
  { tag: t.strikethrough, textDecoration: "line-through" },
  { tag: t.link, color: "var(--accent)" },
  { tag: t.url, color: "var(--muted)" },
  { tag: t.monospace, fontFamily: "var(--mono)", color: "var(--code-fg)" },
  { tag: t.quote, color: "var(--muted)" },
  { tag: [t.processingInstruction, t.meta], color: "var(--faint)" },
]);

// CodeMirror scopes these rules to the editor, so they win over its base theme in both schemes;
// the colours come from the page's variables, which follow prefers-color-scheme.
const frame = EditorView.theme({
  "&": { backgroundColor: "var(--bg)", color: "var(--fg)", font: "16px/1.65 var(--serif)", height: "100%" },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: "inherit", lineHeight: "inherit" },
  ".cm-content": { maxWidth: "760px", padding: "24px 28px 40vh", caretColor: "var(--accent)" },
  ".cm-line": { padding: "0 4px" },
  ".cm-activeLine": { backgroundColor: "transparent" },
  ".cm-cursor, .cm-dropCursor": { borderLeft: "2px solid var(--accent)" },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground": {
    backgroundColor: "var(--accent-soft)",
  },
  ".cm-gutters": { backgroundColor: "var(--bg)", border: "none", color: "var(--faint)" },
  ".qb-fold-gutter .cm-gutterElement": { width: "22px", textAlign: "center", cursor: "pointer", paddingLeft: "8px" },
  ".cm-panels": { backgroundColor: "var(--panel)", color: "var(--fg)", font: "13px var(--sans)" },
  ".cm-panels.cm-panels-top": { borderBottom: "1px solid var(--line)" },
  ".cm-searchMatch": { backgroundColor: "var(--mark)" },
  ".cm-tooltip": {
    backgroundColor: "var(--raised)",
    border: "1px solid var(--line)",
    borderRadius: "8px",
    boxShadow: "var(--shadow)",
    font: "13px var(--sans)",
    overflow: "hidden",
  },
  ".cm-tooltip-autocomplete ul li[aria-selected]": { backgroundColor: "var(--accent)", color: "var(--bg)" },
});

// Characters from which a note counts as long (about a quarter of a megabyte).
const LONG_NOTE = 250_000;

// The markdown language, loaded once on first asking; `loadedMarkdown` is set once it is in.
type MarkdownModule = typeof import("./markdownLanguage");
let loadedMarkdown: MarkdownModule | undefined;
let markdownLoading: Promise<MarkdownModule> | undefined;
export function loadMarkdown(): Promise<MarkdownModule> {
  markdownLoading ??= import("./markdownLanguage").then((module) => (loadedMarkdown = module));
  return markdownLoading;
}

// Runs `work` when the page has nothing else to do (or after `timeout` ms at the latest).
export function whenIdle(work: () => void, timeout?: number) {
  if (typeof requestIdleCallback === "function") requestIdleCallback(work, timeout === undefined ? undefined : { timeout });
  else setTimeout(work, 200);
}

// The editor's document from a session's text. Split on "\n" alone where the text has no "\r":
// the same lines as CodeMirror's own split, in half the time on a long note.
function documentText(text: string): Text {
  return Text.of(text.includes("\r") ? text.split(/\r\n?|\n/) : text.split("\n"));
}

export class NoteEditor {
  readonly view: EditorView;
  private sid: string;
  private version: number;
  private serverRows: Row[];
  private pending: Change[] = [];
  private chain: Promise<void> = Promise.resolve();
  private busy = false;
  private unsaved = false;
  private saveTimer: ReturnType<typeof setTimeout> | undefined;
  private closed = false;
  private conflicted = false;
  private readonly language = new Compartment();

  constructor(
    parent: HTMLElement,
    body: SessionBody,
    private readonly host: EditorHost,
  ) {
    this.sid = body.session;
    this.version = body.version;
    this.serverRows = body.rows;
    // The rows' classes (headings, tasks, quotes) come from the server, so a note is drawn without
    // waiting for the markdown language, which adds the inline styles once it is in. A long note
    // takes it only when the page is idle: the parser's first pass over a large text would delay
    // the first frame.
    const long = body.text.length > LONG_NOTE;
    const language = long ? undefined : loadedMarkdown;
    this.view = new EditorView({
      parent,
      state: EditorState.create({
        doc: documentText(body.text),
        extensions: [
          // The rows go in with the text, so the first drawing is already styled: drawing a long
          // note twice (plain, then styled) cost as much as the styling itself.
          rowsField.init(() => body.rows),
          this.language.of(language ? language.markdown() : []),
          this.extensions(),
        ],
      }),
    });
    if (!language) {
      const takeLanguage = () =>
        void loadMarkdown()
          .then(({ markdown }) => {
            if (!this.closed) this.view.dispatch({ effects: this.language.reconfigure(markdown()) });
          })
          .catch(() => undefined);
      if (long) whenIdle(takeLanguage, 2000);
      else takeLanguage();
    }
    host.onHoisted(body.hoisted);
  }

  get session(): string {
    return this.sid;
  }

  hasUnsavedEdits(): boolean {
    return this.unsaved || this.pending.length > 0;
  }

  private extensions() {
    const commandBindings: KeyBinding[] = commandKeys.map((k) => ({
      key: k.key,
      preventDefault: true,
      run: () => {
        void this.runCommand(k.command, k.level);
        return true;
      },
    }));
    commandBindings.push(
      {
        key: "Mod-s",
        preventDefault: true,
        run: () => {
          void this.saveNow();
          return true;
        },
      },
      {
        key: "Mod-/",
        preventDefault: true,
        run: () => {
          this.host.showHelp();
          return true;
        },
      },
    );
    return [
      frame,
      hiddenRowsField,
      rowClassPlugin,
      history(),
      drawSelection(),
      highlightActiveLine(),
      EditorView.lineWrapping,
      syntaxHighlighting(highlight),
      search({ top: true }),
      highlightSelectionMatches(),
      autocompletion({ override: [(ctx) => this.completeTitles(ctx)], activateOnTyping: true }),
      gutter({
        class: "qb-fold-gutter",
        lineMarker: (view, line) => {
          const index = view.state.doc.lineAt(line.from).number - 1;
          const row = view.state.field(rowsField)[index];
          if (!row || !(row.hasChildren || row.folded)) return null;
          return row.folded ? closedMarker : openMarker;
        },
        lineMarkerChange: (update) => update.transactions.some((tr) => tr.effects.some((e) => e.is(setRows))),
        initialSpacer: () => openMarker,
        domEventHandlers: {
          mousedown: (view, line) => {
            const index = view.state.doc.lineAt(line.from).number - 1;
            const row = view.state.field(rowsField)[index];
            if (!row || !(row.hasChildren || row.folded)) return false;
            void this.runCommand(row.folded ? "unfold" : "fold", undefined, line.from);
            return true;
          },
        },
      }),
      matcherPlugin(wikiLinkMatcher),
      matcherPlugin(tagMatcher),
      Prec.highest(keymap.of(commandBindings)),
      keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap]),
      // While a command is on its way, the text it will change must not move under it.
      EditorState.transactionFilter.of((tr) => (this.busy && tr.docChanged && !tr.annotation(remote) ? [] : tr)),
      EditorView.updateListener.of((update) => {
        for (const tr of update.transactions) {
          if (!tr.docChanged || tr.annotation(remote)) continue;
          this.pending.push(...sequentialChanges(tr.changes));
        }
        if (this.pending.length) {
          this.unsaved = true;
          this.host.onSaveState("editing");
          this.chain = this.chain.then(() => this.sendPending());
        }
      }),
      EditorView.domEventHandlers({
        mousedown: (event) => this.handleLinkClick(event),
      }),
      EditorView.contentAttributes.of({ spellcheck: "true", "aria-label": "Note text" }),
    ];
  }

  private handleLinkClick(event: MouseEvent): boolean {
    if (!(event.ctrlKey || event.metaKey) || event.button !== 0) return false;
    const target = event.target as HTMLElement | null;
    const link = target?.closest<HTMLElement>(".qb-wikilink");
    if (link?.dataset.title) {
      event.preventDefault();
      this.host.openTitle(link.dataset.title);
      return true;
    }
    const tag = target?.closest<HTMLElement>(".qb-tag");
    if (tag?.dataset.tag) {
      event.preventDefault();
      this.host.openTag(tag.dataset.tag);
      return true;
    }
    return false;
  }

  private async completeTitles(ctx: CompletionContext): Promise<CompletionResult | null> {
    const match = ctx.matchBefore(/\[\[[^\[\]\n|#]*/);
    if (!match) return null;
    const prefix = match.text.slice(2);
    let titles: { id: string; title: string }[] = [];
    try {
      titles = (await api.titles(prefix, 20)).titles;
    } catch {
      return null;
    }
    const apply = (view: EditorView, completion: Completion, from: number, to: number) => {
      const closed = view.state.sliceDoc(to, to + 2) === "]]";
      const insert = completion.label + (closed ? "" : "]]");
      view.dispatch({
        changes: { from, to, insert },
        selection: { anchor: from + completion.label.length + 2 },
        userEvent: "input.complete",
      });
    };
    return {
      from: match.from + 2,
      options: titles.map((x) => ({ label: x.title, type: "text", apply })),
      filter: false,
    };
  }

  private applyRows(splice: RowSplice | undefined) {
    if (!splice) return;
    this.serverRows = spliceRows(this.serverRows, splice);
    this.view.dispatch({ effects: setRows.of(this.serverRows) });
  }

  private async sendPending(): Promise<void> {
    if (this.closed || this.pending.length === 0) return;
    const batch = this.pending.splice(0);
    try {
      const answer = await api.edit(this.sid, this.version, batch);
      this.version = answer.version;
      this.applyRows(answer.rows);
      this.scheduleSave();
    } catch (error) {
      await this.recover(error);
    }
  }

  // The page and the server disagree (a stale version, a dropped session): the server's text wins,
  // the cursor stays where it was.
  private async recover(error: unknown): Promise<void> {
    if (error instanceof APIError && error.status === 409) {
      this.pending = [];
      try {
        this.replaceWith(await api.getSession(this.sid));
      } catch (inner) {
        this.host.onSaveState("error", String(inner instanceof Error ? inner.message : inner));
      }
      return;
    }
    this.host.onSaveState("error", error instanceof Error ? error.message : String(error));
  }

  private replaceWith(body: SessionBody) {
    this.sid = body.session;
    this.version = body.version;
    this.serverRows = body.rows;
    const change = minimalChange(this.view.state.doc.toString(), body.text);
    this.view.dispatch({
      changes: change ?? undefined,
      effects: setRows.of(body.rows),
      annotations: [remote.of(true), Transaction.addToHistory.of(false)],
    });
    this.host.onHoisted(body.hoisted);
  }

  async runCommand(command: string, level?: number, at?: number): Promise<void> {
    if (this.busy || this.closed) return;
    this.busy = true;
    try {
      await this.flush();
      const selection = this.view.state.selection.main;
      const answer = await api.command(this.sid, {
        version: this.version,
        command,
        at: at ?? selection.head,
        anchor: at ?? selection.anchor,
        ...(level !== undefined ? { level } : {}),
      });
      this.version = answer.version;
      let changes = ChangeSet.empty(this.view.state.doc.length);
      for (const change of answer.changes ?? []) {
        changes = changes.compose(ChangeSet.of([change], changes.newLength));
      }
      const length = changes.newLength;
      const clamp = (n: number) => Math.max(0, Math.min(length, n));
      this.serverRows = answer.rows ? spliceRows(this.serverRows, answer.rows) : this.serverRows;
      this.view.dispatch({
        changes,
        selection: answer.selection
          ? EditorSelection.single(clamp(answer.selection.anchor), clamp(answer.selection.head))
          : undefined,
        effects: setRows.of(this.serverRows),
        annotations: remote.of(true),
        scrollIntoView: true,
      });
      if (!changes.empty) {
        this.unsaved = true;
        this.host.onSaveState("editing");
      }
      if (command === "hoist" || command === "unhoist") {
        this.host.onHoisted((await api.getSession(this.sid)).hoisted);
      }
      this.scheduleSave(command.startsWith("fold") || command.startsWith("unfold"));
    } catch (error) {
      await this.recover(error);
    } finally {
      this.busy = false;
      this.view.focus();
    }
  }

  private async flush(): Promise<void> {
    // Edits queued while the chain ran are chained behind it, so one pass reaches a quiet state.
    while (this.pending.length) {
      this.chain = this.chain.then(() => this.sendPending());
      await this.chain;
    }
    await this.chain;
  }

  // Folding changes only the file's front matter; it is saved like any edit so the file keeps it.
  private scheduleSave(force = false) {
    if (force) this.unsaved = true;
    if (!this.unsaved || this.conflicted) return;
    if (this.saveTimer !== undefined) clearTimeout(this.saveTimer);
    this.saveTimer = setTimeout(() => void this.saveNow(), 500);
  }

  async saveNow(): Promise<void> {
    if (this.saveTimer !== undefined) clearTimeout(this.saveTimer);
    this.saveTimer = undefined;
    if (this.closed) return;
    await this.flush();
    if (this.pending.length) return this.scheduleSave();
    this.host.onSaveState("saving");
    try {
      await api.save(this.sid, this.version);
      if (!this.pending.length) {
        this.unsaved = false;
        this.host.onSaveState("saved");
      }
    } catch (error) {
      if (error instanceof APIError && error.status === 409 && error.body?.conflict) {
        this.conflicted = true;
        this.host.onSaveState("conflict");
        this.host.onConflict(error.body.conflict as ConflictTexts);
        return;
      }
      await this.recover(error);
    }
  }

  async resolveConflict(take: "mine" | "theirs" | "merge"): Promise<void> {
    await this.flush();
    const body = await api.resolveSession(this.sid, take);
    this.conflicted = false;
    this.unsaved = false;
    this.replaceWith(body);
    this.host.onSaveState("saved");
  }

  // The file changed outside. A clean session was reloaded by the server already; one with edits
  // goes through the save, which shows the conflict instead of overwriting.
  async outsideChange(dirty: boolean): Promise<void> {
    if (this.closed) return;
    if (dirty || this.hasUnsavedEdits()) {
      await this.saveNow();
      return;
    }
    await this.flush();
    try {
      this.replaceWith(await api.getSession(this.sid));
    } catch (error) {
      await this.recover(error);
    }
  }

  // The page is going away and no promise of it will settle. A session without unsaved edits is
  // closed by a request that outlives the page, so a closed tab does not hold a long note's
  // session on the server until it expires; returns false when edits wait to be saved.
  leave(): boolean {
    if (this.closed) return true;
    if (this.hasUnsavedEdits()) return false;
    this.closed = true;
    api.leaveSession(this.sid);
    return true;
  }

  async close(): Promise<void> {
    if (this.closed) return;
    if (this.hasUnsavedEdits() && !this.conflicted) await this.saveNow().catch(() => undefined);
    this.closed = true;
    this.view.destroy();
    await api.closeSession(this.sid).catch(() => undefined);
  }
}
