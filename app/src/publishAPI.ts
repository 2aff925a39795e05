// The server's templates, daily notes and publishing endpoints.
import { request } from "./api";
import type { Note } from "./api";

export interface TemplateParameter {
  id: string;
  name: string;
  label: string;
  type: string;
  options?: string[];
  defaultValue?: string;
  required?: boolean;
  autoTagNote?: boolean;
}

export interface Template {
  id: string;
  name: string;
  description?: string;
  category?: string;
  icon?: string;
  parameters?: TemplateParameter[];
  tags?: string[];
  propertyDefaults?: Record<string, string>;
  titleTemplate?: string;
  bodyTemplate?: string;
}

export interface BindSpecSummary {
  name: string;
  builtIn: boolean;
  theme: string;
  description?: string;
}

export interface BindJob {
  id: string;
  format: string;
  state: "binding" | "printing" | "done" | "failed";
  done: number;
  total: number;
  error?: string;
  fileName?: string;
  title?: string;
  wordCount?: number;
  size?: number;
  toc?: { kind: string; title: string }[];
}

const q = encodeURIComponent;

export const publishAPI = {
  templates: () => request<{ templates: Template[] }>("GET", "/api/templates"),
  saveTemplate: (t: Partial<Template>) => request<{ template: Template }>("POST", "/api/templates", t),
  deleteTemplate: (id: string) => request<void>("DELETE", `/api/templates/${q(id)}`),
  noteFromTemplate: (id: string, params: Record<string, string>, title?: string) =>
    request<{ note: Note; cursorOffset?: number }>("POST", `/api/templates/${q(id)}/notes`, { params, title }),
  daily: (date: string | undefined, seed: string) =>
    request<{ note: Note; created: boolean; date: string }>("POST", "/api/daily", date ? { date, seed } : { seed }),
  calendar: (month?: string) =>
    request<{ month: string; today: string; days: string[] }>("GET", `/api/daily${month ? `?month=${q(month)}` : ""}`),
  noteHTML: (id: string) => request<{ id: string; title: string; html: string }>("GET", `/api/notes/${q(id)}/html`),
  specs: () => request<{ specs: BindSpecSummary[]; themes: { id: string; name: string }[] }>("GET", "/api/bind/specs"),
  spec: (name: string) => request<{ spec: Record<string, any> }>("GET", `/api/bind/spec?name=${q(name)}`),
  saveSpec: (name: string, spec: Record<string, any>) =>
    request<{ spec: Record<string, any> }>("POST", "/api/bind/spec", { name, spec }),
  bind: (body: { tag?: string; notes?: string[]; spec: Record<string, any> | string; format: string; author?: string }) =>
    request<{ job: BindJob }>("POST", "/api/bind", body),
  job: (id: string) => request<{ job: BindJob }>("GET", `/api/bind/jobs/${q(id)}`),
  downloadURL: (id: string) => `/api/bind/jobs/${q(id)}/download`,
};
