// Daily notes: "Today" opens (or makes) the note of the day with the chosen seed, and a month
// calendar moves between days, the days that have a note marked.
import { h } from "./dom";
import { publishAPI } from "./publishAPI";

export const seeds = [
  { id: "blank", label: "Blank" },
  { id: "overdue", label: "Overdue and due tasks" },
  { id: "activity", label: "Tasks and the day's activity" },
];

export function dailySeed(): string {
  return localStorage.getItem("qb.dailySeed") ?? "blank";
}

// Opens the note of `date` (default: today in the server's clock); resolves with the note's id.
export async function openDaily(date?: string): Promise<string> {
  const { note } = await publishAPI.daily(date, dailySeed());
  return note.id;
}

function monthShift(month: string, by: number): string {
  const [y, m] = month.split("-").map(Number);
  const d = new Date(Date.UTC(y, m - 1 + by, 1));
  return `${d.getUTCFullYear()}-${String(d.getUTCMonth() + 1).padStart(2, "0")}`;
}

export class CalendarPage {
  readonly element: HTMLElement;
  private readonly grid: HTMLElement;
  private readonly heading: HTMLElement;
  private month: string | undefined;

  constructor(
    month: string | undefined,
    private readonly openNote: (id: string) => void,
    private readonly notify: (text: string) => void,
  ) {
    this.month = month || undefined;
    this.grid = h("div", { class: "calendar-grid", role: "grid" });
    this.heading = h("h2", { class: "calendar-month" });
    const seed = h(
      "select",
      { "aria-label": "New daily notes start with", onchange: (e: Event) => localStorage.setItem("qb.dailySeed", (e.target as HTMLSelectElement).value) },
      seeds.map((s) => h("option", { value: s.id, selected: s.id === dailySeed() }, s.label)),
    );
    this.element = h(
      "section",
      { class: "page calendar-page" },
      h(
        "header",
        { class: "page-header" },
        h("h1", {}, "Daily notes"),
        h("div", { class: "spacer" }),
        h("label", { class: "muted small" }, "New notes start with ", seed),
        h("button", { class: "primary", onclick: () => void this.open() }, "Today"),
      ),
      h(
        "div",
        { class: "calendar" },
        h(
          "div",
          { class: "calendar-nav" },
          h("button", { class: "ghost", "aria-label": "Previous month", onclick: () => this.go(-1) }, "‹"),
          this.heading,
          h("button", { class: "ghost", "aria-label": "Next month", onclick: () => this.go(1) }, "›"),
        ),
        this.grid,
      ),
    );
    void this.reload();
  }

  private go(by: number) {
    if (!this.month) return;
    location.hash = `#/calendar/${monthShift(this.month, by)}`;
  }

  private async open(date?: string) {
    try {
      this.openNote(await openDaily(date));
    } catch (e) {
      this.notify(e instanceof Error ? e.message : String(e));
    }
  }

  async reload(): Promise<void> {
    const { month, today, days } = await publishAPI.calendar(this.month);
    this.month = month;
    const [y, m] = month.split("-").map(Number);
    const first = new Date(Date.UTC(y, m - 1, 1));
    this.heading.textContent = first.toLocaleDateString(undefined, { month: "long", year: "numeric", timeZone: "UTC" });
    const marked = new Set(days);
    const length = new Date(Date.UTC(y, m, 0)).getUTCDate();
    const lead = (first.getUTCDay() + 6) % 7; // weeks start on Monday
    const names = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"].map((n) => h("div", { class: "weekday" }, n));
    const cells: HTMLElement[] = Array.from({ length: lead }, () => h("div", { class: "day outside" }));
    for (let d = 1; d <= length; d++) {
      const date = `${month}-${String(d).padStart(2, "0")}`;
      const classes = ["day", marked.has(date) ? "has-note" : "", date === today ? "today" : ""].filter(Boolean).join(" ");
      cells.push(
        h(
          "button",
          { class: classes, "data-date": date, title: marked.has(date) ? "Open this day's note" : "Make this day's note", onclick: () => void this.open(date) },
          String(d),
        ),
      );
    }
    this.grid.replaceChildren(...names, ...cells);
  }
}
