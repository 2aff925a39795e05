// The server's JSON API. Field names are the index entities' own, as `--json` prints them.

export interface Note {
  id: string;
  title: string;
  creationDate?: string;
  modifiedDate?: string;
  path?: string;
  fileURL?: string;
  activeTaskCount?: number;
  overdueTaskCount?: number;
  isTrashed?: boolean;
}

export interface TagNode {
  name: string;
  path: string;
  count: number;
  children?: TagNode[];
}

export interface Task {
  id: string;
  text: string;
  isComplete: boolean;
  statusRaw: number;
  priority?: number;
  dateDue?: string;
  dateCompleted?: string;
  project?: string;
  contexts?: string[];
  noteID?: string;
  note?: string;
  noteTitle?: string;
}

export interface Row {
  classes: string[];
  depth: number;
  folded: boolean;
  hasChildren: boolean;
}

export interface RowSplice {
  from: number;
  remove: number;
  insert: Row[];
}

export interface Change {
  from: number;
  to: number;
  insert: string;
}

export interface SessionBody {
  session: string;
  version: number;
  text: string;
  digest: string;
  rows: Row[];
  hoisted: null | { title: string };
}

// The server sends a session's rows as its distinct row lines ("depth flags class class…"; flags:
// 1 folded, 2 has children) and each row's index into them: a long outline has tens of thousands
// of rows but a handful of distinct ones. Rows with the same line share one frozen object, so the
// page holds a handful of objects instead of one per row.
type WireSession = Omit<SessionBody, "rows"> & { rowLines: string[]; rowKinds: number[] };
function decodeRow(line: string): Row {
  const first = line.indexOf(" ");
  const second = line.indexOf(" ", first + 1);
  const flags = Number(line.slice(first + 1, second < 0 ? undefined : second));
  const names = second < 0 ? "" : line.slice(second + 1);
  return Object.freeze({
    depth: Number(line.slice(0, first)),
    folded: (flags & 1) !== 0,
    hasChildren: (flags & 2) !== 0,
    classes: Object.freeze(names ? names.split(" ") : []) as string[],
  });
}
async function session(answer: Promise<WireSession>): Promise<SessionBody> {
  const { rowLines, rowKinds, ...rest } = await answer;
  const kinds = rowLines.map(decodeRow);
  return { ...rest, rows: rowKinds.map((kind) => kinds[kind]) };
}

export interface DiffLine {
  kind: "same" | "added" | "removed" | "changed";
  mine?: string;
  theirs?: string;
  words?: unknown[];
}

export interface ConflictTexts {
  mine: string;
  theirs: string;
  diff: DiffLine[];
}

export interface NoteDetail {
  note: Note;
  text?: string;  // left out when asked with text=0
  properties: Record<string, unknown>;
  backlinks: { id: string; title: string; snippet?: string }[];
  outgoing: { id: string; title: string }[];
  unresolved: string[];
}

export interface ConflictEntry {
  id: string;
  note: { id: string; title: string; path?: string };
  copyPath: string;
  device?: string;
  time?: string;
}

export class APIError extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly body: any,
  ) {
    super(message);
  }
}

// Called once when the server says the cookie is missing, so the page can explain how to get in.
let onUnauthorised: (() => void) | null = null;
export function setUnauthorisedHandler(handler: () => void): void {
  onUnauthorised = handler;
}

export async function request<T>(method: string, path: string, body?: unknown): Promise<T> {
  const init: RequestInit = { method, credentials: "same-origin", headers: {} };
  if (body !== undefined) {
    init.body = JSON.stringify(body);
    (init.headers as Record<string, string>)["Content-Type"] = "application/json";
  }
  const response = await fetch(path, init);
  if (response.status === 204) return undefined as T;
  const text = await response.text();
  let parsed: any = undefined;
  try {
    parsed = text ? JSON.parse(text) : undefined;
  } catch {
    parsed = undefined;
  }
  if (!response.ok) {
    if (response.status === 401 && onUnauthorised) onUnauthorised();
    const message = parsed && typeof parsed.error === "string" ? parsed.error : `${response.status} ${response.statusText}`;
    throw new APIError(response.status, message, parsed);
  }
  return parsed as T;
}

const q = encodeURIComponent;

export const api = {
  overview: () => request<Record<string, unknown>>("GET", "/api/overview"),
  notes: (opts: { tag?: string; sort: string; limit: number; offset: number }) => {
    const params = new URLSearchParams({ sort: opts.sort, limit: String(opts.limit), offset: String(opts.offset) });
    if (opts.tag) params.set("tag", opts.tag);
    return request<{ notes: Note[]; total: number }>("GET", `/api/notes?${params}`);
  },
  search: (query: string, limit = 30) =>
    request<{ results: { id: string; title: string; path?: string; snippet?: string }[] }>(
      "GET",
      `/api/search?q=${q(query)}&limit=${limit}`,
    ),
  tags: () => request<{ tags: TagNode[] }>("GET", "/api/tags"),
  tasks: (filter: string) => request<{ tasks: Task[] }>("GET", `/api/tasks?filter=${q(filter)}`),
  // Without the text: the page gets it from its editing session.
  note: (id: string) => request<NoteDetail>("GET", `/api/notes/${q(id)}?text=0`),
  titles: (prefix: string, limit = 20) =>
    request<{ titles: { id: string; title: string }[] }>("GET", `/api/titles?prefix=${q(prefix)}&limit=${limit}`),
  resolve: (title: string) => request<{ id: string }>("GET", `/api/resolve?title=${q(title)}`),
  createNote: (title: string) => request<{ note: Note }>("POST", "/api/notes", { title }),
  trashNote: (id: string) => request<{ trashed: string }>("DELETE", `/api/notes/${q(id)}`),
  setTaskStatus: (id: string, status: string) =>
    request<{ task: Task }>("POST", `/api/tasks/${q(id)}/status`, { status }),
  conflicts: () => request<{ conflicts: ConflictEntry[] }>("GET", "/api/conflicts"),
  conflict: (id: string) => request<ConflictTexts>("GET", `/api/conflicts/${q(id)}`),
  resolveConflict: (id: string, take: string) => request<unknown>("POST", `/api/conflicts/${q(id)}/resolve`, { take }),
  openSession: (noteID: string) => session(request<WireSession>("POST", `/api/notes/${q(noteID)}/session`)),
  getSession: (sid: string) => session(request<WireSession>("GET", `/api/sessions/${q(sid)}`)),
  edit: (sid: string, version: number, changes: Change[]) =>
    request<{ version: number; rows: RowSplice }>("POST", `/api/sessions/${q(sid)}/edit`, { version, changes }),
  command: (sid: string, body: { version: number; command: string; at: number; anchor: number; level?: number }) =>
    request<{ version: number; changes: Change[]; rows: RowSplice; selection?: { anchor: number; head: number } }>(
      "POST",
      `/api/sessions/${q(sid)}/command`,
      body,
    ),
  save: (sid: string, version: number) =>
    request<{ digest: string; saved: boolean }>("POST", `/api/sessions/${q(sid)}/save`, { version }),
  resolveSession: (sid: string, take: string) =>
    session(request<WireSession>("POST", `/api/sessions/${q(sid)}/resolve`, { take })),
  closeSession: (sid: string) => request<void>("DELETE", `/api/sessions/${q(sid)}`),
  // For a page that is going away: the request outlives it, and nobody waits for the answer.
  leaveSession: (sid: string) =>
    void fetch(`/api/sessions/${q(sid)}`, { method: "DELETE", credentials: "same-origin", keepalive: true }).catch(() => undefined),
};
