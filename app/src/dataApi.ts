// The server's routes for saved queries, database views, the property schema and task edits.
// Shapes are the stored JSON forms the command prints with --json.
import { request } from "./api";
import type { Note, Task } from "./api";

export interface QueryRule {
  field: string;
  op: string;
  value: string;
}

export interface SavedQuery {
  id?: string;
  name: string;
  combiner: "all" | "any";
  rules: QueryRule[];
  createdDate?: string;
  symbolName?: string;
  tintColorName?: string;
  taskGroup?: { rules: QueryRule[] };
  isBuiltIn?: boolean;
  symbol?: string; // the icon shown: symbolName or the default
  builtIn?: boolean; // one of the three built-ins, whose rules are fixed
}

export interface QueryResults {
  query: SavedQuery;
  notes: Note[];
  tasks: Task[];
  total: number;
}

export interface Vocabulary {
  fields: { name: string; label: string }[];
  operators: { name: string; label: string }[];
}

export interface ViewColumn {
  id: string;
  kind: Record<string, any>;
  width?: number;
}

export interface PropertyFilterRule {
  propertyName: string;
  op: string;
  value: string;
}

export interface DatabaseView {
  id: string;
  name: string;
  createdDate?: string;
  filterCombiner: "all" | "any";
  filterRules: QueryRule[];
  propertyFilterRules: PropertyFilterRule[];
  source?: string;
  itemFilterRules?: QueryRule[];
  itemFilterCombiner?: string;
  taskGroup?: { rules: QueryRule[] };
  columns: ViewColumn[];
  sortColumn?: string;
  sortAscending: boolean;
  groupByColumn?: string;
}

export interface ViewTable {
  id: string;
  name: string;
  view: DatabaseView;
  columns: { key: string; label: string }[];
  rows: { note: string; task?: string; cells: Record<string, string> }[];
  groups?: { value: string; rows: number[]; total: string; count: number }[];
  summary?: Record<string, string>;
  totalLabel: string;
}

export interface PropertyDefinition {
  id?: string;
  name: string;
  type: string;
  options: string[];
  createdDate?: string;
  isRequired?: boolean;
  minValue?: number;
  maxValue?: number;
  maxLength?: number;
  isBuiltIn?: boolean;
  typeLabel?: string;
}

export interface TaskEdit {
  task: Task;
  line: string;
  comments: string[];
  changed: boolean;
}

const q = encodeURIComponent;

export const dataApi = {
  vocabulary: () => request<Vocabulary>("GET", "/api/queries/vocabulary"),
  queries: () => request<{ queries: SavedQuery[] }>("GET", "/api/queries"),
  warmQueries: () => request<void>("POST", "/api/queries/warm"),
  query: (id: string) => request<{ query: SavedQuery }>("GET", `/api/queries/${q(id)}`),
  runQuery: (id: string, limit: number, offset = 0) =>
    request<QueryResults>("GET", `/api/queries/${q(id)}/run?limit=${limit}&offset=${offset}`),
  runDraft: (query: SavedQuery, limit: number, offset = 0) =>
    request<QueryResults>("POST", `/api/queries/run?limit=${limit}&offset=${offset}`, query),
  saveQuery: (query: SavedQuery) => request<{ query: SavedQuery }>("POST", "/api/queries", query),
  deleteQuery: (id: string) => request<void>("DELETE", `/api/queries/${q(id)}`),
  views: () => request<{ views: DatabaseView[] }>("GET", "/api/views"),
  runView: (id: string) => request<ViewTable>("GET", `/api/views/${q(id)}/run`),
  saveView: (view: Partial<DatabaseView>) => request<{ view: DatabaseView }>("POST", "/api/views", view),
  deleteView: (id: string) => request<void>("DELETE", `/api/views/${q(id)}`),
  setProperty: (noteID: string, name: string, value: string) =>
    request<{ key: string; value?: string; written: boolean }>("PUT", `/api/notes/${q(noteID)}/properties`, { name, value }),
  properties: () =>
    request<{ properties: PropertyDefinition[]; types: { name: string; label: string }[] }>("GET", "/api/properties"),
  addProperty: (d: PropertyDefinition) => request<{ property: PropertyDefinition }>("POST", "/api/properties", d),
  updateProperty: (d: PropertyDefinition) =>
    request<{ property: PropertyDefinition }>("PUT", `/api/properties/${q(d.id ?? "")}`, d),
  deleteProperty: (id: string, cleanUp: boolean) =>
    request<{ cleaned?: number }>("DELETE", `/api/properties/${q(id)}${cleanUp ? "?cleanUp=true" : ""}`),
  setTaskDue: (id: string, due: string | null) => request<TaskEdit>("POST", `/api/tasks/${q(id)}/due`, { due }),
  setTaskPriority: (id: string, priority: number) =>
    request<TaskEdit>("POST", `/api/tasks/${q(id)}/priority`, { priority }),
  addTaskComment: (id: string, text: string) => request<TaskEdit>("POST", `/api/tasks/${q(id)}/comment`, { text }),
};

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
