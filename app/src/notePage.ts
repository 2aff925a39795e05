import { APIError, api } from "./api";
import type { ConflictTexts, NoteDetail } from "./api";
import { diffTable, resolveButtons } from "./diffView";
import { h, relativeDate } from "./dom";
import { commandKeys } from "./commandKeys";
// Type-only: the editor (CodeMirror, most of the app's code) loads when a note first opens, not
// with the notes list.
import type { NoteEditor, SaveState } from "./editor";

const saveLabels: Record<SaveState, string> = {
  saved: "Saved",
  editing: "Editing…",
  saving: "Saving…",
  conflict: "Changed elsewhere",
  error: "Not saved",
};

export function keyLabel(key: string): string {
  const mac = /Mac|iPhone|iPad/.test(navigator.platform);
  return key
    .replace("Mod", mac ? "⌘" : "Ctrl")
    .replace("Alt", mac ? "⌥" : "Alt")
    .replace("ArrowUp", "↑")
    .replace("ArrowDown", "↓")
    .replace("ArrowLeft", "←")
    .replace("ArrowRight", "→")
    .replace(/-/g, " ");
}

export function helpPopover(): HTMLElement {
  const rows = [
    ...commandKeys.map((k) => [k.label, k.key]),
    ["Save now", "Mod-s"],
    ["Open the link under the cursor", "Mod-click"],
    ["Search notes", "Mod-k"],
    ["Find in note", "Mod-f"],
    ["This help", "Mod-/"],
  ];
  return h(
    "div",
    { class: "popover help", role: "dialog", "aria-label": "Keyboard commands" },
    h("h3", {}, "Keyboard"),
    h("dl", {}, rows.map(([label, key]) => [h("dt", {}, label), h("dd", {}, h("kbd", {}, keyLabel(key)))])),
  );
}

export class NotePage {
  readonly element: HTMLElement;
  private editor: NoteEditor | null = null;
  private readonly editorHost: HTMLElement;
  private readonly side: HTMLElement;
  private readonly status: HTMLElement;
  private readonly titleEl: HTMLElement;
  private readonly banner: HTMLElement;
  private readonly hoistBar: HTMLElement;
  private help: HTMLElement | null = null;

  constructor(
    readonly noteID: string,
    private readonly nav: { openNote(id: string): void; openTag(tag: string): void; notify(text: string): void },
    // Where the cursor starts (UTF-16 offset into the text), as a template that made the note says.
    private readonly cursor?: number,
  ) {
    this.titleEl = h("h1", { class: "note-heading" }, "");
    this.status = h("span", { class: "save-state", "aria-live": "polite" });
    this.editorHost = h("div", { class: "editor-host" });
    this.side = h("aside", { class: "note-side" });
    this.banner = h("div", { class: "conflict-banner", hidden: true });
    this.hoistBar = h("div", { class: "hoist-bar", hidden: true });
    this.element = h(
      "section",
      { class: "page note-page" },
      h(
        "header",
        { class: "page-header" },
        this.titleEl,
        this.status,
        h("div", { class: "spacer" }),
        h("a", { class: "button-link ghost", href: `#/preview/${encodeURIComponent(noteID)}`, title: "The note as HTML" }, "Preview"),
        h("a", { class: "ghost button-link", href: `#/graph?note=${encodeURIComponent(noteID)}`, title: "This note among its links" }, "Show in graph"),
        h("button", { class: "ghost", title: "Keyboard commands", onclick: () => this.toggleHelp() }, "Keys"),
        h("button", { class: "ghost danger", title: "Move to trash", onclick: () => this.trash() }, "Trash"),
      ),
      this.banner,
      h("div", { class: "note-body" }, h("div", { class: "note-main" }, this.hoistBar, this.editorHost), this.side),
    );
    void this.load();
  }

  private async load() {
    try {
      // The session first and the editor as soon as it is in. The side panel's links and
      // properties are asked for once the editor is painted: asked with the session, a long note's
      // hundreds of links were read while the session was made and both waited on each other;
      // asked when the session came in, the server read them while the page built the editor.
      const sessionOpened = api.openSession(this.noteID);
      const loadDetail = () =>
        void api
          .note(this.noteID)
          .then((detail) => this.renderDetail(detail))
          .catch(() => undefined);
      sessionOpened.catch(loadDetail);
      const [session, { NoteEditor }] = await Promise.all([sessionOpened, import("./editor")]);
      this.editor = new NoteEditor(this.editorHost, session, {
        onSaveState: (state, detailText) => this.setStatus(state, detailText),
        onConflict: (conflict) => this.showConflict(conflict),
        onHoisted: (hoisted) => this.showHoist(hoisted),
        openTitle: (title) => void this.followLink(title),
        openTag: (tag) => this.nav.openTag(tag),
        showHelp: () => this.toggleHelp(),
      });
      this.setStatus("saved");
      if (this.cursor !== undefined)
        this.editor.view.dispatch({ selection: { anchor: Math.min(this.cursor, this.editor.view.state.doc.length) }, scrollIntoView: true });
      this.editor.view.focus();
      // After the editor's first frame is painted.
      requestAnimationFrame(() => setTimeout(loadDetail));
    } catch (error) {
      this.editorHost.replaceChildren(
        h("p", { class: "empty" }, error instanceof APIError && error.status === 404 ? "This note no longer exists." : String(error)),
      );
    }
  }

  private setStatus(state: SaveState, detail?: string) {
    this.status.textContent = saveLabels[state];
    this.status.dataset.state = state;
    this.status.title = detail ?? "";
  }

  private async followLink(title: string) {
    try {
      const { id } = await api.resolve(title);
      this.nav.openNote(id);
    } catch (error) {
      if (error instanceof APIError && error.status === 404) this.nav.notify(`No note is called “${title}”.`);
      else throw error;
    }
  }

  private renderDetail(detail: NoteDetail) {
    this.titleEl.textContent = detail.note.title || "Untitled";
    document.title = `${detail.note.title} — Quillbook`;
    const section = (title: string, ...content: (HTMLElement | null)[]) =>
      h("section", { class: "side-section" }, h("h2", {}, title), ...content);
    const props = Object.entries(detail.properties ?? {});
    const linkItem = (id: string, title: string, snippet?: string) =>
      h(
        "li",
        {},
        h("a", { href: `#/note/${encodeURIComponent(id)}` }, title || "Untitled"),
        snippet ? h("p", { class: "snippet" }, snippet) : null,
      );
    const sections = [
      section(
        "Properties",
        props.length
          ? h(
              "dl",
              { class: "props" },
              props.map(([key, value]) => [
                h("dt", {}, key),
                h("dd", {}, Array.isArray(value) ? value.join(", ") : typeof value === "object" ? JSON.stringify(value) : String(value)),
              ]),
            )
          : h("p", { class: "muted" }, "None"),
        h("p", { class: "muted small" }, `Modified ${relativeDate(detail.note.modifiedDate)}`),
      ),
      section(
        `Backlinks · ${detail.backlinks.length}`,
        detail.backlinks.length
          ? h("ul", { class: "links backlinks" }, detail.backlinks.map((b) => linkItem(b.id, b.title, b.snippet)))
          : h("p", { class: "muted" }, "No note links here yet."),
      ),
      detail.outgoing.length
        ? section(`Links · ${detail.outgoing.length}`, h("ul", { class: "links" }, detail.outgoing.map((o) => linkItem(o.id, o.title))))
        : null,
      detail.unresolved.length
        ? section(
            `Unresolved · ${detail.unresolved.length}`,
            h(
              "ul",
              { class: "links unresolved" },
              detail.unresolved.map((title) =>
                h("li", {}, h("button", { class: "link-button", title: "Create this note", onclick: () => void this.createLinked(title) }, title)),
              ),
            ),
          )
        : null,
    ];
    this.side.replaceChildren(...sections.filter((s): s is HTMLElement => s !== null));
  }

  private async createLinked(title: string) {
    const { note } = await api.createNote(title);
    this.nav.openNote(note.id);
  }

  private showHoist(hoisted: null | { title: string }) {
    this.hoistBar.hidden = !hoisted;
    if (hoisted) {
      this.hoistBar.replaceChildren(
        h("span", {}, "Inside ", h("strong", {}, hoisted.title)),
        h("button", { class: "ghost", onclick: () => void this.editor?.runCommand("unhoist") }, "Show the whole note"),
      );
    }
  }

  private showConflict(conflict: ConflictTexts) {
    this.banner.hidden = false;
    this.banner.replaceChildren(
      h(
        "div",
        { class: "banner-text" },
        h("strong", {}, "This note changed in another program while you were editing."),
        h("span", {}, " Nothing was overwritten. Choose which version to keep."),
      ),
      resolveButtons(async (take) => {
        await this.editor?.resolveConflict(take);
        this.banner.hidden = true;
        this.banner.replaceChildren();
      }),
      diffTable(conflict),
    );
  }

  private toggleHelp() {
    if (this.help) {
      this.help.remove();
      this.help = null;
      return;
    }
    this.help = helpPopover();
    this.element.append(this.help);
    const close = (event: Event) => {
      if (event instanceof KeyboardEvent && event.key !== "Escape") return;
      if (event instanceof MouseEvent && this.help?.contains(event.target as Node)) return;
      this.help?.remove();
      this.help = null;
      document.removeEventListener("keydown", close);
      document.removeEventListener("mousedown", close);
    };
    setTimeout(() => {
      document.addEventListener("keydown", close);
      document.addEventListener("mousedown", close);
    });
  }

  private async trash() {
    if (!confirm(`Move “${this.titleEl.textContent}” to the trash?`)) return;
    await this.editor?.close();
    this.editor = null;
    await api.trashNote(this.noteID);
    location.hash = "#/";
  }

  // Live events: refresh the side panel; the editor follows its own session.
  async noteChanged(): Promise<void> {
    try {
      this.renderDetail(await api.note(this.noteID));
    } catch {
      // A note removed under us: the next navigation shows it gone.
    }
  }

  sessionEvent(session: string, dirty: boolean) {
    if (this.editor && this.editor.session === session) void this.editor.outsideChange(dirty);
  }

  // See NoteEditor.leave.
  leave(): boolean {
    return this.editor?.leave() ?? true;
  }

  async close(): Promise<void> {
    await this.editor?.close();
  }
}
