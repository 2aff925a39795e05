// The collection's property definitions: add, edit and delete them. The store decides what is
// allowed (reserved and taken names, the built-in one); its message shows as it stands.
import { dataApi, errorText } from "./dataApi";
import type { PropertyDefinition } from "./dataApi";
import { h } from "./dom";

export class SchemaPage {
  readonly element: HTMLElement;
  private readonly list: HTMLElement;
  private readonly form: HTMLElement;
  private types: { name: string; label: string }[] = [];

  constructor() {
    this.list = h("div", { class: "schema-list" });
    this.form = h("div", { class: "schema-form-host" });
    this.element = h(
      "section",
      { class: "page schema-page" },
      h("header", { class: "page-header" }, h("h1", {}, "Properties"), h("div", { class: "spacer" }), h("button", { class: "primary add-property", disabled: true, onclick: () => this.edit(null) }, "Add property")),
      h("div", { class: "schema-body" }, this.form, this.list),
    );
    void this.reload();
  }

  async reload(): Promise<void> {
    const { properties, types } = await dataApi.properties();
    this.types = types;
    // The form's type list is built from these: adding before they came gave an empty list.
    (this.element.querySelector(".add-property") as HTMLButtonElement).disabled = false;
    this.list.replaceChildren(
      h(
        "table",
        { class: "schema-table" },
        h("thead", {}, h("tr", {}, ["Name", "Type", "Options", "Limits", ""].map((t) => h("th", {}, t)))),
        h("tbody", {}, properties.map((d) => this.row(d))),
      ),
    );
  }

  private row(d: PropertyDefinition): HTMLElement {
    const limits = [
      d.isRequired ? "required" : "",
      d.minValue !== undefined ? `min ${d.minValue}` : "",
      d.maxValue !== undefined ? `max ${d.maxValue}` : "",
      d.maxLength !== undefined ? `≤ ${d.maxLength} characters` : "",
    ].filter(Boolean);
    const actions = h("td", { class: "schema-actions" });
    if (d.isBuiltIn) actions.append(h("span", { class: "muted small" }, "Built-in"));
    else
      actions.append(
        h("button", { class: "ghost", onclick: () => this.edit(d) }, "Edit"),
        h("button", { class: "ghost danger", onclick: () => this.confirmDelete(d, actions) }, "Delete"),
      );
    return h(
      "tr",
      { "data-property": d.name },
      h("td", { class: "property-name" }, d.name),
      h("td", {}, d.typeLabel ?? d.type),
      h("td", {}, d.options.map((o) => h("span", { class: "chip" }, o))),
      h("td", { class: "muted small" }, limits.join(", ")),
      actions,
    );
  }

  private confirmDelete(d: PropertyDefinition, host: HTMLElement) {
    const act = async (cleanUp: boolean) => {
      try {
        await dataApi.deleteProperty(d.id!, cleanUp);
        await this.reload();
      } catch (error) {
        host.replaceChildren(h("span", { class: "error" }, errorText(error)));
      }
    };
    host.replaceChildren(
      h("button", { class: "ghost", onclick: () => void act(false) }, "Delete Definition Only"),
      h("button", { class: "ghost danger", onclick: () => void act(true) }, "Delete and Clean Up"),
      h("button", { class: "ghost", onclick: () => void this.reload() }, "Cancel"),
    );
  }

  private edit(existing: PropertyDefinition | null) {
    const d: PropertyDefinition = existing ? JSON.parse(JSON.stringify(existing)) : { name: "", type: "text", options: [] };
    const name = h("input", { type: "text", class: "property-name-input", "aria-label": "Property name", placeholder: "status", value: d.name }) as HTMLInputElement;
    const type = h("select", { class: "property-type", "aria-label": "Type" }, this.types.filter((t) => t.name !== "derived").map((t) => h("option", { value: t.name }, t.label))) as HTMLSelectElement;
    type.value = d.type;
    const required = h("input", { type: "checkbox", "aria-label": "Required" }) as HTMLInputElement;
    required.checked = Boolean(d.isRequired);
    const min = h("input", { type: "number", step: "any", "aria-label": "Minimum", class: "property-min", value: d.minValue ?? "" }) as HTMLInputElement;
    const max = h("input", { type: "number", step: "any", "aria-label": "Maximum", class: "property-max", value: d.maxValue ?? "" }) as HTMLInputElement;
    const maxLength = h("input", { type: "number", min: "1", "aria-label": "Longest text", class: "property-max-length", value: d.maxLength ?? "" }) as HTMLInputElement;
    const chips = h("span", { class: "chips" });
    const option = h("input", { type: "text", class: "option-input", placeholder: "Add an option, Enter", "aria-label": "New option" }) as HTMLInputElement;
    const drawChips = () =>
      chips.replaceChildren(
        ...d.options.map((o, i) =>
          h("span", { class: "chip option-chip" }, o, h("button", { class: "chip-remove", "aria-label": `Remove ${o}`, onclick: () => { d.options.splice(i, 1); drawChips(); } }, "×")),
        ),
      );
    option.addEventListener("keydown", (e) => {
      if (e.key !== "Enter" || !option.value.trim()) return;
      if (!d.options.includes(option.value.trim())) d.options.push(option.value.trim());
      option.value = "";
      drawChips();
    });
    const optionsRow = h("div", { class: "form-row" }, h("span", { class: "form-label" }, "Options"), chips, option);
    const numberRow = h("div", { class: "form-row" }, h("span", { class: "form-label" }, "Range"), min, h("span", { class: "muted" }, "to"), max);
    const lengthRow = h("div", { class: "form-row" }, h("span", { class: "form-label" }, "Longest"), maxLength, h("span", { class: "muted small" }, "characters"));
    const showFor = () => {
      const t = type.value;
      optionsRow.hidden = t !== "singleSelect" && t !== "multiSelect";
      numberRow.hidden = t !== "number" && t !== "rating";
      lengthRow.hidden = !["text", "url", "email", "phone", "project"].includes(t);
    };
    type.addEventListener("change", showFor);
    showFor();
    drawChips();
    const message = h("p", { class: "error schema-error", role: "alert" });
    const save = async () => {
      const t = type.value;
      const out: PropertyDefinition = { ...d, name: name.value.trim(), type: t, isRequired: required.checked };
      delete out.isBuiltIn;
      delete out.typeLabel;
      if (t !== "singleSelect" && t !== "multiSelect") out.options = [];
      for (const [key, input] of [["minValue", min], ["maxValue", max]] as const) {
        if (input.value !== "" && (t === "number" || t === "rating")) out[key] = Number(input.value);
        else delete out[key];
      }
      if (maxLength.value !== "" && !lengthRow.hidden) out.maxLength = Math.floor(Number(maxLength.value));
      else delete out.maxLength;
      try {
        if (existing) await dataApi.updateProperty(out);
        else await dataApi.addProperty(out);
        this.form.replaceChildren();
        await this.reload();
      } catch (error) {
        message.textContent = errorText(error);
      }
    };
    this.form.replaceChildren(
      h(
        "div",
        { class: "schema-form" },
        h("h2", {}, existing ? `Edit “${existing.name}”` : "New property"),
        h("div", { class: "form-row" }, h("span", { class: "form-label" }, "Name"), name),
        h("div", { class: "form-row" }, h("span", { class: "form-label" }, "Type"), type),
        optionsRow,
        numberRow,
        lengthRow,
        h("label", { class: "form-row" }, h("span", { class: "form-label" }, "Required"), required),
        message,
        h("div", { class: "editor-actions" }, h("div", { class: "spacer" }), h("button", { class: "ghost", onclick: () => this.form.replaceChildren() }, "Cancel"), h("button", { class: "primary save-property", onclick: () => void save() }, "Save")),
      ),
    );
    name.focus();
  }
}
