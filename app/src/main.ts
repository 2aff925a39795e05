import { api, setUnauthorisedHandler } from "./api";
import type { TagNode } from "./api";
import type { GraphPage } from "./graphPage";
import { ConflictsPage } from "./conflictsPage";
import { debounce, h, snippetNode } from "./dom";
import { NotePage } from "./notePage";
import { NotesList } from "./notesList";
import { TasksPage } from "./tasksPage";

// Pages loaded when first opened share this much with the ones above; those that follow
// changes of notes or tasks say how they take one.
interface LazyPage {
  element: HTMLElement;
  close?(): void | Promise<void>;
}
interface LivePage extends LazyPage {
  liveReload(): Promise<void>;
}
type Page = NotesList | NotePage | TasksPage | ConflictsPage | GraphPage | LazyPage | LivePage;

const main = h("main", { class: "content" });
const tagTree = h("nav", { class: "tag-tree", "aria-label": "Tags" });
const conflictCount = h("span", { class: "nav-count" });
const queryNav = h("nav", { class: "query-nav", "aria-label": "Queries" });
const toast = h("div", { class: "toast", role: "status", hidden: true });
let current: Page | null = null;
let collapsedTags = new Set<string>(JSON.parse(localStorage.getItem("qb.collapsed") ?? "[]"));

function notify(text: string) {
  toast.textContent = text;
  toast.hidden = false;
  setTimeout(() => (toast.hidden = true), 3500);
}

const navigator = {
  openNote: (id: string) => (location.hash = `#/note/${encodeURIComponent(id)}`),
  openTag: (tag: string) => (location.hash = `#/tag/${encodeURIComponent(tag)}`),
  notify,
};

// Where a note made from a template wants the cursor, for the note page about to open.
let pendingCursor: { id: string; at: number } | null = null;

async function newNote() {
  const { NewNoteDialog } = await import("./templatesPage");
  new NewNoteDialog(
    async (title) => (await api.createNote(title)).note.id,
    ({ id, cursor }) => {
      pendingCursor = cursor === undefined ? null : { id, at: cursor };
      navigator.openNote(id);
    },
  );
}

async function openToday() {
  try {
    const { openDaily } = await import("./calendarPage");
    navigator.openNote(await openDaily());
  } catch (error) {
    notify(error instanceof Error ? error.message : String(error));
  }
}

function tagItem(node: TagNode): HTMLElement {
  const children = node.children ?? [];
  const collapsed = collapsedTags.has(node.path);
  const toggle = children.length
    ? h(
        "button",
        {
          class: "twisty",
          "aria-label": collapsed ? `Expand ${node.name}` : `Collapse ${node.name}`,
          onclick: () => {
            if (collapsedTags.has(node.path)) collapsedTags.delete(node.path);
            else collapsedTags.add(node.path);
            localStorage.setItem("qb.collapsed", JSON.stringify([...collapsedTags]));
            void loadTags();
          },
        },
        collapsed ? "▸" : "▾",
      )
    : h("span", { class: "twisty" });
  return h(
    "li",
    {},
    h(
      "div",
      { class: "tag-line" },
      toggle,
      h(
        "a",
        { href: `#/tag/${encodeURIComponent(node.path)}`, "data-tag": node.path },
        h("span", { class: "tag-name" }, `#${node.name}`),
        h("span", { class: "nav-count" }, String(node.count)),
      ),
    ),
    children.length && !collapsed ? h("ul", {}, children.map(tagItem)) : null,
  );
}

async function loadTags() {
  try {
    const { tags } = await api.tags();
    tagTree.replaceChildren(h("h2", {}, "Tags"), tags.length ? h("ul", {}, tags.map(tagItem)) : h("p", { class: "muted" }, "No tags yet"));
    markActive();
  } catch {
    // The 401 handler explains; anything else shows on the next refresh.
  }
}

async function loadConflictCount() {
  try {
    const { conflicts } = await api.conflicts();
    conflictCount.textContent = conflicts.length ? String(conflicts.length) : "";
  } catch {
    conflictCount.textContent = "";
  }
}

function markActive() {
  for (const link of document.querySelectorAll<HTMLAnchorElement>(".sidebar a")) {
    const href = link.getAttribute("href") ?? "";
    // Tasks, conflicts, views, the calendar and the graph stay marked on any of their sub-pages.
    const section = href.match(/^#\/(tasks|conflicts|views|calendar|graph)/)?.[0];
    const here = location.hash || "#/";
    link.classList.toggle("active", href === here || (section !== undefined && here.startsWith(section)));
  }
}

// Search as you type: the palette asks the server at most once per pause in typing, and drops answers
// that arrive after a newer query.
class SearchPalette {
  private readonly overlay: HTMLElement;
  private readonly input: HTMLInputElement;
  private readonly results: HTMLElement;
  private items: { id: string }[] = [];
  private selected = 0;
  private sequence = 0;

  constructor() {
    this.input = h("input", {
      type: "search",
      class: "palette-input",
      placeholder: "Search notes…",
      "aria-label": "Search notes",
      autocomplete: "off",
      spellcheck: "false",
    }) as HTMLInputElement;
    this.results = h("ul", { class: "palette-results", role: "listbox" });
    this.overlay = h(
      "div",
      { class: "palette-overlay", hidden: true, onmousedown: (e: Event) => e.target === this.overlay && this.close() },
      h("div", { class: "palette", role: "dialog", "aria-label": "Search" }, this.input, this.results),
    );
    const search = debounce(() => void this.search(), 80);
    this.input.addEventListener("input", search);
    this.input.addEventListener("keydown", (event) => this.key(event));
    document.body.append(this.overlay);
  }

  open() {
    this.overlay.hidden = false;
    this.input.select();
    this.input.focus();
    if (this.input.value) void this.search();
  }

  close() {
    this.overlay.hidden = true;
  }

  private async search() {
    const query = this.input.value.trim();
    const sequence = ++this.sequence;
    if (!query) {
      this.items = [];
      this.results.replaceChildren();
      return;
    }
    const { results } = await api.search(query, 30);
    if (sequence !== this.sequence) return;
    this.items = results;
    this.selected = 0;
    this.results.replaceChildren(
      ...(results.length
        ? results.map((r, i) =>
            h(
              "li",
              {
                class: i === 0 ? "result selected" : "result",
                role: "option",
                "data-id": r.id,
                onmousedown: (e: Event) => {
                  e.preventDefault();
                  this.choose(i);
                },
              },
              h("span", { class: "note-title" }, r.title || "Untitled"),
              snippetNode(r.snippet),
            ),
          )
        : [h("li", { class: "empty" }, "No note matches.")]),
    );
  }

  private key(event: KeyboardEvent) {
    if (event.key === "Escape") return this.close();
    if (event.key === "Enter") {
      event.preventDefault();
      return this.choose(this.selected);
    }
    const step = event.key === "ArrowDown" ? 1 : event.key === "ArrowUp" ? -1 : 0;
    if (!step || !this.items.length) return;
    event.preventDefault();
    this.selected = (this.selected + step + this.items.length) % this.items.length;
    [...this.results.children].forEach((li, i) => li.classList.toggle("selected", i === this.selected));
    this.results.children[this.selected]?.scrollIntoView({ block: "nearest" });
  }

  private choose(index: number) {
    const item = this.items[index];
    if (!item) return;
    this.close();
    navigator.openNote(item.id);
  }
}

function live(page: { element: HTMLElement; reload(): Promise<void> }): LivePage {
  return Object.assign(page, { liveReload: () => page.reload() });
}

async function loadQueries() {
  try {
    const [{ dataApi }, { querySymbol }] = await Promise.all([import("./dataApi"), import("./queriesPage")]);
    const { queries } = await dataApi.queries();
    queryNav.replaceChildren(
      h("h2", {}, "Queries", h("a", { href: "#/query/new", class: "nav-add", title: "New query", "aria-label": "New query" }, "+")),
      ...queries.map((q) =>
        h("a", { href: `#/query/${encodeURIComponent(q.id ?? "")}`, "data-query": q.id ?? "" }, querySymbol(q), h("span", {}, q.name)),
      ),
    );
    markActive();
  } catch {
    // As the tags: the 401 handler explains; anything else shows on the next refresh.
  }
}

async function route() {
  const [, kind = "", rawArg = ""] = location.hash.match(/^#\/([^/]*)\/?(.*)$/) ?? [];
  const arg = decodeURIComponent(rawArg);
  if (current instanceof NotePage && kind === "note" && current.noteID === arg) return;
  const previous = current;
  current = null;
  if (previous && "close" in previous) await previous.close?.();
  let page: Page;
  const cursor = pendingCursor?.id === arg ? pendingCursor.at : undefined;
  pendingCursor = null;
  if (kind === "graph" || kind.startsWith("graph?")) {
    const { GraphPage } = await import("./graphPage");
    page = new GraphPage(new URLSearchParams(location.hash.split("?")[1] ?? ""), navigator);
  } else if (kind === "note" && arg) page = new NotePage(arg, navigator, cursor);
  else if (kind === "templates") page = new (await import("./templatesPage")).TemplatesPage(notify);
  else if (kind === "calendar") page = new (await import("./calendarPage")).CalendarPage(arg, navigator.openNote, notify);
  else if (kind === "preview" && arg) page = new (await import("./publishPage")).PreviewPage(arg);
  else if (kind === "bind") page = new (await import("./publishPage")).BindPage();
  else if (kind === "tasks") page = new TasksPage(arg || "overdue", navigator.openNote);
  else if (kind === "conflicts") page = new ConflictsPage(arg || undefined);
  else if (kind === "query" && arg) page = live(new (await import("./queriesPage")).QueryPage(arg, () => void loadQueries()));
  else if (kind === "views") page = live(new (await import("./viewsPage")).ViewsList());
  else if (kind === "view" && arg) page = live(new (await import("./viewsPage")).ViewPage(arg));
  else if (kind === "properties") page = live(new (await import("./schemaPage")).SchemaPage());
  else page = new NotesList(kind === "tag" ? arg : undefined, navigator.openNote, newNote);
  if (!(page instanceof NotePage)) document.title = "Quillbook";
  current = page;
  main.replaceChildren(page.element);
  markActive();
}

// Live updates: each event refreshes only what shows the changed data.
function listen() {
  const events = new EventSource("/api/events");
  const refreshList = debounce(() => current instanceof NotesList && void current.reload(), 250);
  const refreshTags = debounce(() => void loadTags(), 500);
  const refreshLive = debounce(() => current && "liveReload" in current && void current.liveReload(), 250);
  events.addEventListener("notes", (event) => {
    const data = JSON.parse((event as MessageEvent).data || "{}");
    refreshList();
    refreshTags();
    refreshLive();
    if (current && "notesChanged" in current) current.notesChanged();
    if (current instanceof NotePage) {
      const ids: string[] = [...(data.changed ?? []), ...(data.added ?? []), ...(data.removed ?? [])];
      if (ids.includes(current.noteID)) void current.noteChanged();
    }
  });
  events.addEventListener("tasks", () => {
    if (current instanceof TasksPage) void current.reload();
    refreshLive();
  });
  events.addEventListener("conflicts", () => {
    void loadConflictCount();
    if (current instanceof ConflictsPage) void current.reload();
  });
  events.addEventListener("session", (event) => {
    const data = JSON.parse((event as MessageEvent).data || "{}");
    if (current instanceof NotePage) current.sessionEvent(data.session, Boolean(data.dirty));
  });
}

function start() {
  const palette = new SearchPalette();
  const sidebar = h(
    "aside",
    { class: "sidebar" },
    h("div", { class: "brand" }, h("img", { src: "/favicon.svg", alt: "", width: "20", height: "20" }), "Quillbook"),
    h(
      "button",
      { class: "search-button", onclick: () => palette.open() },
      h("span", {}, "Search"),
      h("kbd", {}, /Mac/.test(window.navigator.platform) ? "⌘K" : "Ctrl K"),
    ),
    h(
      "nav",
      { class: "main-nav" },
      h("a", { href: "#/" }, "All notes"),
      h("a", { href: "#/tasks/overdue" }, "Tasks"),
      h("a", { href: "#/graph" }, "Graph"),
      h("a", { href: "#/conflicts" }, "Conflicts", conflictCount),
      h("button", { class: "nav-button", id: "nav-today", onclick: () => void openToday() }, "Today"),
      h("a", { href: "#/calendar" }, "Calendar"),
      h("a", { href: "#/views" }, "Views"),
      h("a", { href: "#/properties" }, "Properties"),
      h("a", { href: "#/templates" }, "Templates"),
      h("a", { href: "#/bind" }, "Bind"),
    ),
    queryNav,
    tagTree,
  );
  document.body.append(h("div", { class: "app" }, sidebar, main), toast);
  setUnauthorisedHandler(() => {
    document.body.replaceChildren(
      h(
        "div",
        { class: "locked" },
        h("h1", {}, "Quillbook"),
        h("p", {}, "Open the link quillbook serve printed in the terminal; it lets this browser in."),
      ),
    );
  });
  document.addEventListener("keydown", (event) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "k") {
      event.preventDefault();
      palette.open();
    }
  });
  window.addEventListener("hashchange", () => void route());
  // A page that goes away closes its note's session; with edits still to save it tries to save
  // them first. A tab closed without "beforeunload" (as some browsers and tools close them) still
  // sends "pagehide".
  const leaving = () => {
    if (current instanceof NotePage && !current.leave()) void current.close();
  };
  window.addEventListener("beforeunload", leaving);
  window.addEventListener("pagehide", leaving);
  // A page the browser restores from its back-forward cache closed its note's session when it was
  // left: it starts afresh rather than edit through a session that is gone.
  window.addEventListener("pageshow", (event) => {
    if (event.persisted) location.reload();
  });
  // The page the link names comes first: the server answers one request at a time, so the
  // sidebar's lists wait until the notes list has its first page.
  void route().finally(() => {
    const first = current instanceof NotesList ? current.firstPage : Promise.resolve();
    void first.finally(() => {
      void loadTags();
      void loadQueries();
      void loadConflictCount();
      // The server reads what queries run over once the page has settled, not in its way.
      setTimeout(() => void import("./dataApi").then(({ dataApi }) => dataApi.warmQueries()).catch(() => undefined), 1500);
    });
  });
  listen();
}

start();
