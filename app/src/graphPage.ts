// The collection graph on a 2D canvas. The server lays the graph out (its force layout runs on a
// thread of its own) and this page polls the positions while they move, so the browser's work is
// drawing only. At 10,000 dots and 50,000 lines one full drawing takes tens of milliseconds on a
// software canvas, so panning and zooming move a cached picture (drawn with a margin around the
// view) and the full drawing follows once the hand rests; hover draws its highlight over the cache.
import { request } from "./api";
import { h } from "./dom";

interface GraphAnswer {
  layout: string;
  ready: boolean;
  frame?: number;
  iteration?: number;
  isConverged?: boolean;
  pins?: number; // the pins this frame shows
  positions?: number[];
  nodes?: { id: string[]; title: string[]; clusterID: number[]; degree: number[]; depth: number[] };
  edges?: number[];
  current?: number;
  totalNotes?: number;
  isCapped?: boolean;
  tags?: string[];
  cappedSentence?: string;
}

interface Camera {
  x: number; // world point at the centre of the canvas
  y: number;
  scale: number; // CSS pixels per world unit
}

export interface GraphNavigator {
  openNote(id: string): void;
  notify(text: string): void;
}

// Distinct in light and dark themes; unlinked notes (degree 0) are drawn in the theme's faint grey.
const palette = ["#4e79a7", "#f28e2b", "#59a14f", "#e15759", "#b07aa1", "#76b7b2", "#edc948", "#ff9da7", "#9c755f", "#86bc45", "#d37295", "#5fa2ce"];
const labelCount = 24;
const pollEvery = 60;
const settleAfter = 140; // ms without pan or zoom before the full drawing replaces the moved cache

const q = encodeURIComponent;

export class GraphPage {
  readonly element: HTMLElement;
  private readonly canvas: HTMLCanvasElement;
  private readonly status: HTMLElement;
  private readonly caption: HTMLElement;
  private readonly changed: HTMLElement;
  private readonly tagSelect: HTMLSelectElement;
  private readonly resizeObserver: ResizeObserver;

  private layout = "";
  private closed = false;
  private frame = 0;
  private converged = true;
  private ids: string[] = [];
  private titles: string[] = [];
  private clusters: number[] = [];
  private degrees: number[] = [];
  private edges = new Int32Array(0);
  private positions = new Float32Array(0);
  private radius = new Float32Array(0);
  private neighbours: number[][] = [];
  private current = -1;
  private pinned = new Set<number>();

  private camera: Camera = { x: 0, y: 0, scale: 1 };
  private fitted = false;
  private cameraTaken = false;
  private width = 0;
  private height = 0;
  private dpr = 1;
  // The last full drawing, with a margin of half the view on each side, and the camera it used.
  private cache = document.createElement("canvas");
  private cacheCamera: Camera | null = null;
  private highlightLayer = document.createElement("canvas");
  private highlightKey = "";
  private hovered = -1;
  private dragging: { kind: "pan" | "node"; index: number; x: number; y: number; moved: boolean } | null = null;
  private drawQueued = false;
  private fullQueued = false;
  private settleTimer: ReturnType<typeof setTimeout> | undefined;
  private pollTimer: ReturnType<typeof setTimeout> | undefined;
  private pinSent = 0;
  private lifted = -1; // the dot being dragged: left out of the cached picture, drawn over it
  private fullDrawnAt = 0;
  private pinPending: { index: number; position: number[]; pinned: boolean } | null = null;
  private pinInFlight = false;
  private lastPin: { number: number; index: number; position: number[] } | null = null;
  private framePins = 0;
  private firstFrameAt = 0;
  private timings = { answer: 0, taken: 0 };
  private lastFullMs = 0;

  constructor(
    private readonly params: URLSearchParams,
    private readonly navigator: GraphNavigator,
  ) {
    this.canvas = h("canvas", { class: "graph-canvas", "data-state": "loading", "aria-label": "Collection graph" }) as HTMLCanvasElement;
    this.status = h("span", { class: "count graph-status" }, "Reading the graph…");
    this.caption = h("p", { class: "graph-caption", hidden: true });
    this.changed = h("button", { class: "graph-changed", hidden: true, onclick: () => this.reopen() }, "Notes changed · Redraw");
    this.tagSelect = h("select", { class: "graph-tag", "aria-label": "Show the notes of one tag" }) as HTMLSelectElement;
    this.tagSelect.append(h("option", { value: "" }, "All notes"));
    const tag = params.get("tag");
    if (tag) this.tagSelect.append(h("option", { value: tag, selected: true }, `#${tag}`));
    this.tagSelect.addEventListener("change", () => {
      const next = new URLSearchParams(this.params);
      if (this.tagSelect.value) next.set("tag", this.tagSelect.value);
      else next.delete("tag");
      next.delete("note");
      location.hash = `#/graph${next.toString() ? `?${next}` : ""}`;
    });
    const stage = h(
      "div",
      { class: "graph-stage" },
      this.canvas,
      this.caption,
      h("div", { class: "graph-hint" }, "Drag to pan · wheel to zoom · drag a dot to pin it, alt-click to let go · click to open"),
    );
    this.element = h(
      "section",
      { class: "page graph-page" },
      h(
        "header",
        { class: "page-header" },
        h("h1", {}, tag ? `Graph of #${tag}` : "Graph"),
        this.status,
        h("div", { class: "spacer" }),
        this.changed,
        this.tagSelect,
        h("button", { class: "ghost", onclick: () => { this.cameraTaken = false; this.fit(); }, title: "Show the whole graph" }, "Fit"),
      ),
      stage,
    );
    this.resizeObserver = new ResizeObserver(() => this.resize());
    this.resizeObserver.observe(stage);
    this.listenToPointer();
    (window as any).__qbGraph = this.testHook();
    void this.open();
  }

  async close(): Promise<void> {
    this.closed = true;
    clearTimeout(this.pollTimer);
    clearTimeout(this.settleTimer);
    this.resizeObserver.disconnect();
    if ((window as any).__qbGraph?.page === this) delete (window as any).__qbGraph;
    if (this.layout) await request("DELETE", `/api/graph/layouts/${q(this.layout)}`).catch(() => undefined);
  }

  // The collection changed: offer a new layout rather than moving the picture under the reader.
  notesChanged(): void {
    if (this.layout) this.changed.hidden = false;
  }

  private async reopen() {
    this.changed.hidden = true;
    clearTimeout(this.pollTimer);
    if (this.layout) void request("DELETE", `/api/graph/layouts/${q(this.layout)}`).catch(() => undefined);
    this.layout = "";
    this.fitted = false;
    this.cameraTaken = false;
    await this.open();
  }

  private async open() {
    const query = new URLSearchParams();
    for (const key of ["tag", "note", "maxNodes"]) {
      const value = this.params.get(key);
      if (value) query.set(key, value);
    }
    try {
      const { layout } = await request<{ layout: string }>("GET", `/api/graph?${query}`);
      if (this.closed) return void request("DELETE", `/api/graph/layouts/${q(layout)}`).catch(() => undefined);
      this.layout = layout;
      this.status.textContent = "Laying out…";
      let answer = await request<GraphAnswer>("GET", `/api/graph/layouts/${q(layout)}`);
      while (!answer.ready && !this.closed) {
        await new Promise((r) => setTimeout(r, 40));
        answer = await request<GraphAnswer>("GET", `/api/graph/layouts/${q(layout)}`);
      }
      if (this.closed) return;
      this.timings.answer = performance.now();
      this.take(answer);
      this.timings.taken = performance.now();
    } catch (error) {
      this.canvas.dataset.state = "failed";
      this.status.textContent = "";
      this.caption.hidden = false;
      this.caption.classList.add("error");
      this.caption.textContent = error instanceof Error ? error.message : String(error);
    }
  }

  private take(answer: GraphAnswer) {
    const nodes = answer.nodes!;
    this.ids = nodes.id;
    this.titles = nodes.title;
    this.clusters = nodes.clusterID;
    this.degrees = nodes.degree;
    this.edges = Int32Array.from(answer.edges ?? []);
    this.current = answer.current ?? -1;
    this.pinned.clear();
    this.lastPin = null;
    const n = this.ids.length;
    this.radius = new Float32Array(n);
    for (let i = 0; i < n; i++) this.radius[i] = 3 + 1.6 * Math.sqrt(this.degrees[i]);
    this.neighbours = Array.from({ length: n }, () => [] as number[]);
    for (let e = 0; e < this.edges.length; e += 2) {
      this.neighbours[this.edges[e]].push(this.edges[e + 1]);
      this.neighbours[this.edges[e + 1]].push(this.edges[e]);
    }
    // The tags of the notes shown: with one tag chosen, its neighbours in those notes are a
    // click away.
    const chosen = this.params.get("tag") ?? "";
    const tags = new Set(answer.tags ?? []);
    if (chosen) tags.add(chosen);
    this.tagSelect.replaceChildren(h("option", { value: "" }, "All notes"), ...[...tags].sort().map((t) => h("option", { value: t }, `#${t}`)));
    this.tagSelect.value = chosen;
    const links = this.edges.length / 2;
    this.status.textContent = `${n.toLocaleString()} notes · ${links.toLocaleString()} links`;
    this.caption.hidden = !answer.cappedSentence;
    this.caption.textContent = answer.cappedSentence ?? "";
    this.positionsArrived(answer);
  }

  private positionsArrived(answer: GraphAnswer) {
    if (answer.positions) {
      this.positions = Float32Array.from(answer.positions);
      // A dot being dragged stays under the pointer, and one just dropped where it was dropped,
      // until the server's frames show the pin.
      if (this.dragging?.kind === "node" && this.dragging.moved) this.placeUnderPointer();
      else if (this.lastPin && (answer.pins ?? 0) < this.lastPin.number) {
        this.positions[2 * this.lastPin.index] = this.lastPin.position[0];
        this.positions[2 * this.lastPin.index + 1] = this.lastPin.position[1];
      }
    }
    this.frame = answer.frame ?? this.frame;
    this.framePins = answer.pins ?? 0;
    this.converged = (answer.isConverged ?? true) && this.framePins >= (this.lastPin?.number ?? 0);
    // The picture grows as the layout spreads out: it stays framed until the reader takes over
    // the camera (pan, zoom, drag).
    if (!this.fitted || !this.cameraTaken) {
      this.fitted = true;
      this.fit(false);
    }
    // While a dot is dragged the layout's frames move its neighbours; redrawing everything for
    // each would make the drag stutter at 10,000 notes, so the picture under it catches up a few
    // times a second and the dragged dot's own lines follow every frame.
    if (this.lifted >= 0 && performance.now() - this.fullDrawnAt < 300) this.requestDraw();
    else this.requestFull();
    this.canvas.dataset.state = this.converged ? "settled" : "moving";
    if (!this.converged) this.schedulePoll();
  }

  private schedulePoll() {
    clearTimeout(this.pollTimer);
    this.pollTimer = setTimeout(async () => {
      if (this.closed || !this.layout) return;
      try {
        const layout = this.layout;
        const answer = await request<GraphAnswer>("GET", `/api/graph/layouts/${q(layout)}/positions?since=${this.frame}`);
        if (!this.closed && layout === this.layout) this.positionsArrived(answer);
      } catch (error) {
        this.navigator.notify(error instanceof Error ? error.message : String(error));
      }
    }, pollEvery);
  }

  // MARK: Camera

  private resize() {
    const rect = this.canvas.getBoundingClientRect();
    this.dpr = window.devicePixelRatio || 1;
    this.width = Math.max(1, rect.width);
    this.height = Math.max(1, rect.height);
    this.canvas.width = Math.round(this.width * this.dpr);
    this.canvas.height = Math.round(this.height * this.dpr);
    this.cache.width = this.highlightLayer.width = Math.round(this.width * 2 * this.dpr);
    this.cache.height = this.highlightLayer.height = Math.round(this.height * 2 * this.dpr);
    this.highlightKey = "";
    this.cacheCamera = null;
    this.requestFull();
  }

  // Frames the linked dots (unlinked notes drift far out and would shrink the rest to a speck),
  // from the 0.5th to the 99.5th percentile in each direction, so a few strays do not either.
  fit(redraw = true) {
    const n = this.ids.length;
    if (!n) return;
    const linked = this.degrees.some((d) => d > 0);
    const xs: number[] = [];
    const ys: number[] = [];
    for (let i = 0; i < n; i++) {
      if (linked && this.degrees[i] === 0) continue;
      xs.push(this.positions[2 * i]);
      ys.push(this.positions[2 * i + 1]);
    }
    const sort = (v: number[]) => Float64Array.from(v).sort();
    const sx = sort(xs);
    const sy = sort(ys);
    const m = sx.length;
    const lo = Math.floor(m * 0.005);
    const hi = Math.max(lo, Math.ceil(m * 0.995) - 1);
    // A margin on screen for the outer dots and their labels; small graphs are not blown up
    // past three pixels per unit.
    const w = Math.max(sx[hi] - sx[lo], 1);
    const hgt = Math.max(sy[hi] - sy[lo], 1);
    this.camera = {
      x: (sx[hi] + sx[lo]) / 2,
      y: (sy[hi] + sy[lo]) / 2,
      scale: Math.min(3, Math.max(40, this.width - 140) / w, Math.max(40, this.height - 120) / hgt),
    };
    if (redraw) this.requestFull();
  }

  private toScreen(i: number, camera = this.camera): [number, number] {
    return [
      (this.positions[2 * i] - camera.x) * camera.scale + this.width / 2,
      (this.positions[2 * i + 1] - camera.y) * camera.scale + this.height / 2,
    ];
  }

  private toWorld(sx: number, sy: number): [number, number] {
    return [(sx - this.width / 2) / this.camera.scale + this.camera.x, (sy - this.height / 2) / this.camera.scale + this.camera.y];
  }

  private screenRadius(i: number, scale = this.camera.scale) {
    return Math.max(1.5, Math.min(this.radius[i] * scale, 16));
  }

  // The dot under a point of the canvas: of several overlapping ones, the nearest centre.
  private nodeAt(sx: number, sy: number): number {
    let found = -1;
    let best = Infinity;
    for (let i = 0; i < this.ids.length; i++) {
      const [x, y] = this.toScreen(i);
      const r = this.screenRadius(i) + 3;
      const d = (x - sx) * (x - sx) + (y - sy) * (y - sy);
      if (d <= r * r && d < best) {
        best = d;
        found = i;
      }
    }
    return found;
  }

  panBy(dx: number, dy: number) {
    this.cameraTaken = true;
    this.camera.x -= dx / this.camera.scale;
    this.camera.y -= dy / this.camera.scale;
    this.requestMoved();
  }

  zoomAt(sx: number, sy: number, factor: number) {
    this.cameraTaken = true;
    const [wx, wy] = this.toWorld(sx, sy);
    const scale = Math.min(40, Math.max(0.005, this.camera.scale * factor));
    this.camera = { scale, x: wx - (sx - this.width / 2) / scale, y: wy - (sy - this.height / 2) / scale };
    this.requestMoved();
  }

  // MARK: Pointer

  private listenToPointer() {
    const c = this.canvas;
    const local = (e: MouseEvent): [number, number] => {
      const rect = c.getBoundingClientRect();
      return [e.clientX - rect.left, e.clientY - rect.top];
    };
    c.addEventListener("wheel", (e) => {
      e.preventDefault();
      const [x, y] = local(e);
      this.zoomAt(x, y, Math.exp(-e.deltaY * (e.deltaMode === 1 ? 0.05 : 0.0015)));
    }, { passive: false });
    c.addEventListener("pointerdown", (e) => {
      if (e.button !== 0) return;
      const [x, y] = local(e);
      const index = this.nodeAt(x, y);
      this.dragging = { kind: index >= 0 ? "node" : "pan", index, x, y, moved: false };
      // Panning by hand: the note under the pointer a moment ago is no longer the point.
      if (index < 0 && this.hovered >= 0) {
        this.hovered = -1;
        c.classList.remove("over-node");
      }
      c.setPointerCapture(e.pointerId);
      c.classList.add(index >= 0 ? "dragging-node" : "panning");
    });
    c.addEventListener("pointermove", (e) => {
      const [x, y] = local(e);
      const drag = this.dragging;
      if (!drag) {
        const index = this.nodeAt(x, y);
        if (index !== this.hovered) {
          this.hovered = index;
          c.classList.toggle("over-node", index >= 0);
          this.requestDraw();
        }
        return;
      }
      if (!drag.moved && Math.hypot(x - drag.x, y - drag.y) < 4) return;
      if (drag.kind === "pan") {
        this.panBy(x - drag.x, y - drag.y);
        drag.x = x;
        drag.y = y;
        drag.moved = true;
        return;
      }
      drag.moved = true;
      drag.x = x;
      drag.y = y;
      this.cameraTaken = true;
      this.placeUnderPointer();
      this.pinned.add(drag.index);
      this.sendPin(false);
      if (this.lifted !== drag.index) {
        // Lifted off the picture: drawn once without it, then on top of it as it moves.
        this.lifted = drag.index;
        this.requestFull();
      } else this.requestDraw();
    });
    const end = (e: PointerEvent) => {
      const drag = this.dragging;
      this.dragging = null;
      c.classList.remove("panning", "dragging-node");
      if (!drag) return;
      if (c.hasPointerCapture(e.pointerId)) c.releasePointerCapture(e.pointerId);
      if (drag.kind === "node" && !drag.moved && e.type === "pointerup") {
        // Alt-click lets a pinned dot go back to the layout; a plain click opens the note.
        if (e.altKey && this.pinned.has(drag.index)) {
          this.pinned.delete(drag.index);
          this.sendPin(true, drag.index, false);
          this.requestFull();
        } else this.navigator.openNote(this.ids[drag.index]);
      }
      else if (drag.kind === "node" && drag.moved) {
        this.sendPin(true, drag.index);
        this.lifted = -1;
        this.requestFull();
      }
      else if (drag.kind === "pan") this.requestFull();
    };
    c.addEventListener("pointerup", end);
    c.addEventListener("pointercancel", end);
    c.addEventListener("pointerleave", () => {
      if (this.hovered >= 0 && !this.dragging) {
        this.hovered = -1;
        this.requestDraw();
      }
    });
  }

  private placeUnderPointer() {
    const drag = this.dragging!;
    const [wx, wy] = this.toWorld(drag.x, drag.y);
    this.positions[2 * drag.index] = wx;
    this.positions[2 * drag.index + 1] = wy;
  }

  // Pins the dragged dot where it is: at most every 50 ms while it moves, and once when let go.
  // One request at a time, so a late answer can never put the dot back where it was a moment ago.
  private sendPin(final: boolean, index = this.dragging?.index ?? -1, pinned = true) {
    const now = performance.now();
    if (index < 0 || !this.layout || (!final && now - this.pinSent < 50)) return;
    this.pinSent = now;
    this.pinPending = { index, position: [this.positions[2 * index], this.positions[2 * index + 1]], pinned };
    if (!this.pinInFlight) void this.flushPins();
  }

  private async flushPins() {
    this.pinInFlight = true;
    while (this.pinPending && this.layout && !this.closed) {
      const { index, position, pinned } = this.pinPending;
      this.pinPending = null;
      try {
        const { pin } = await request<{ pin: number }>("POST", `/api/graph/layouts/${q(this.layout)}/pin`, { index, position, pinned });
        this.lastPin = { number: pin, index, position };
      } catch (error) {
        this.navigator.notify(error instanceof Error ? error.message : String(error));
      }
    }
    this.pinInFlight = false;
    // The server warms the layout up around the pin: follow it until it settles again.
    if (this.converged) {
      this.converged = false;
      this.schedulePoll();
    }
  }

  // MARK: Drawing

  private requestDraw() {
    if (this.drawQueued) return;
    this.drawQueued = true;
    requestAnimationFrame(() => {
      this.drawQueued = false;
      this.draw();
    });
  }

  // A new picture: the cache is drawn again in the next frame.
  private requestFull() {
    this.fullQueued = true;
    this.requestDraw();
  }

  // The camera moved: the cache moves with it now, and is drawn again once the hand rests.
  private requestMoved() {
    clearTimeout(this.settleTimer);
    this.settleTimer = setTimeout(() => this.requestFull(), settleAfter);
    this.requestDraw();
  }

  private draw() {
    if (!this.ids.length || !this.width) return;
    this.themeColours.clear();
    const ctx = this.canvas.getContext("2d")!;
    const cam = this.camera;
    let base = this.cacheCamera;
    // Moving outside the margin, or zooming far, would show the cache's edge or its blur.
    if (base) {
      const offX = (cam.x - base.x) * cam.scale;
      const offY = (cam.y - base.y) * cam.scale;
      const ratio = cam.scale / base.scale;
      if (Math.abs(offX) > this.width / 2 || Math.abs(offY) > this.height / 2 || ratio > 4 || ratio < 0.25) this.fullQueued = true;
    }
    if (this.fullQueued || !base) {
      this.fullQueued = false;
      const started = performance.now();
      this.drawScene(this.cache, cam);
      this.fullDrawnAt = performance.now();
      this.lastFullMs = this.fullDrawnAt - started;
      this.cacheCamera = base = { ...cam };
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = this.colour("--bg");
    ctx.fillRect(0, 0, this.canvas.width, this.canvas.height);
    // The cache's centre is base's world point; it lands where that point is now on screen.
    const ratio = cam.scale / base.scale;
    const cx = (base.x - cam.x) * cam.scale + this.width / 2;
    const cy = (base.y - cam.y) * cam.scale + this.height / 2;
    ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    const place = [cx - this.width * ratio, cy - this.height * ratio, this.width * 2 * ratio, this.height * 2 * ratio] as const;
    ctx.drawImage(this.cache, ...place);
    if (this.lifted >= 0) this.drawLifted(ctx, this.lifted);
    else if (this.hovered >= 0) {
      const key = `${this.hovered} ${this.fullDrawnAt}`;
      if (this.highlightKey !== key) {
        this.highlightKey = key;
        this.drawHighlight(this.highlightLayer, this.hovered, base);
      }
      ctx.drawImage(this.highlightLayer, ...place);
    }
    if (!this.firstFrameAt) {
      this.firstFrameAt = performance.now();
      this.canvas.dataset.firstFrame = String(Math.round(this.firstFrameAt));
    }
  }

  // The theme's colours, read once per frame: the style lookup is slow next to drawing a dot.
  private themeColours = new Map<string, string>();
  private colour(variable: string): string {
    let value = this.themeColours.get(variable);
    if (value === undefined) {
      value = getComputedStyle(this.element).getPropertyValue(variable).trim() || "#888";
      this.themeColours.set(variable, value);
    }
    return value;
  }

  private nodeColour(i: number): string {
    return this.degrees[i] === 0 ? this.colour("--faint") : palette[this.clusters[i] % palette.length];
  }

  // Everything, onto the cache: twice the view in each direction, centred on the camera.
  private drawScene(target: HTMLCanvasElement, cam: Camera) {
    const ctx = target.getContext("2d")!;
    const W = this.width * 2;
    const H = this.height * 2;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = this.colour("--bg");
    ctx.fillRect(0, 0, target.width, target.height);
    ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    const sx = (i: number) => (this.positions[2 * i] - cam.x) * cam.scale + W / 2;
    const sy = (i: number) => (this.positions[2 * i + 1] - cam.y) * cam.scale + H / 2;

    // Lines: a link inside a community in its colour, one between communities grey; one path
    // per colour, fainter the more lines there are.
    const e = this.edges;
    const grey = palette.length;
    const byLineColour: number[][] = Array.from({ length: palette.length + 1 }, () => []);
    const lifted = this.lifted;
    for (let k = 0; k < e.length; k += 2) {
      if (e[k] === lifted || e[k + 1] === lifted) continue;
      const a = this.clusters[e[k]];
      byLineColour[a === this.clusters[e[k + 1]] ? a % palette.length : grey].push(k);
    }
    ctx.lineWidth = 1;
    byLineColour.forEach((list, c) => {
      if (!list.length) return;
      ctx.beginPath();
      for (const k of list) {
        ctx.moveTo(sx(e[k]), sy(e[k]));
        ctx.lineTo(sx(e[k + 1]), sy(e[k + 1]));
      }
      ctx.strokeStyle = c === grey ? this.colour("--muted") : palette[c];
      ctx.globalAlpha = (e.length > 20000 ? 0.12 : 0.3) * (c === grey ? 0.8 : 1);
      ctx.stroke();
    });
    ctx.globalAlpha = 1;

    // Dots: one path per colour; those off the cache are skipped.
    const byColour = new Map<string, number[]>();
    for (let i = 0; i < this.ids.length; i++) {
      const x = sx(i);
      const y = sy(i);
      if (i === lifted || x < -30 || y < -30 || x > W + 30 || y > H + 30) continue;
      const colour = this.nodeColour(i);
      let list = byColour.get(colour);
      if (!list) byColour.set(colour, (list = []));
      list.push(i);
    }
    for (const [colour, list] of byColour) {
      ctx.beginPath();
      for (const i of list) {
        const r = this.screenRadius(i, cam.scale);
        const x = sx(i);
        const y = sy(i);
        if (r <= 2) ctx.rect(x - r, y - r, 2 * r, 2 * r);
        else {
          ctx.moveTo(x + r, y);
          ctx.arc(x, y, r, 0, Math.PI * 2);
        }
      }
      ctx.fillStyle = colour;
      ctx.fill();
    }
    ctx.strokeStyle = this.colour("--fg");
    ctx.lineWidth = 1.5;
    for (const i of this.pinned) {
      if (i === lifted) continue;
      ctx.beginPath();
      ctx.arc(sx(i), sy(i), this.screenRadius(i, cam.scale) + 2.5, 0, Math.PI * 2);
      ctx.stroke();
    }
    if (this.current >= 0 && this.current !== lifted) {
      ctx.strokeStyle = this.colour("--accent");
      ctx.lineWidth = 3;
      ctx.beginPath();
      ctx.arc(sx(this.current), sy(this.current), this.screenRadius(this.current, cam.scale) + 4, 0, Math.PI * 2);
      ctx.stroke();
    }

    // Labels: the most linked notes (the first ones: the server sends them most linked first),
    // more as the view zooms in, and the current note.
    const labels: number[] = [];
    const wanted = Math.round(labelCount * Math.min(6, Math.max(1, cam.scale)));
    for (let i = 0; i < this.ids.length && labels.length < wanted; i++) {
      const x = sx(i);
      const y = sy(i);
      if (i !== lifted && x >= 0 && y >= 0 && x <= W && y <= H && this.degrees[i] > 0) labels.push(i);
    }
    if (this.current >= 0 && this.current !== lifted && !labels.includes(this.current)) labels.push(this.current);
    this.drawLabels(ctx, labels, sx, sy, cam.scale);
  }

  private drawLabels(ctx: CanvasRenderingContext2D, labels: number[], sx: (i: number) => number, sy: (i: number) => number, scale: number) {
    ctx.font = "600 12px system-ui, sans-serif";
    ctx.textAlign = "center";
    ctx.textBaseline = "top";
    ctx.lineJoin = "round";
    ctx.lineWidth = 3.5;
    ctx.strokeStyle = this.colour("--bg");
    ctx.fillStyle = this.colour("--fg");
    // A label that would overlap one already drawn is left out: the first ones (the most linked,
    // the hovered note) keep their place.
    const placed: [number, number, number, number][] = [];
    for (const i of labels) {
      const title = this.titles[i] || "Untitled";
      const text = title.length > 40 ? `${title.slice(0, 39)}…` : title;
      const x = sx(i);
      const y = sy(i) + this.screenRadius(i, scale) + 3;
      const half = ctx.measureText(text).width / 2 + 2;
      if (i !== this.current && placed.some(([l, t, r, b]) => x - half < r && x + half > l && y < b && y + 15 > t)) continue;
      placed.push([x - half, y, x + half, y + 15]);
      ctx.strokeText(text, x, y);
      ctx.fillText(text, x, y);
    }
  }

  // The dragged dot and its lines, over the picture drawn without them.
  private drawLifted(ctx: CanvasRenderingContext2D, i: number) {
    const [x, y] = this.toScreen(i);
    ctx.beginPath();
    for (const j of this.neighbours[i]) {
      const [nx, ny] = this.toScreen(j);
      ctx.moveTo(x, y);
      ctx.lineTo(nx, ny);
    }
    ctx.strokeStyle = this.nodeColour(i);
    ctx.globalAlpha = 0.6;
    ctx.lineWidth = 1;
    ctx.stroke();
    ctx.globalAlpha = 1;
    const r = this.screenRadius(i);
    ctx.beginPath();
    ctx.arc(x, y, r, 0, Math.PI * 2);
    ctx.fillStyle = this.nodeColour(i);
    ctx.fill();
    ctx.beginPath();
    ctx.arc(x, y, r + 2.5, 0, Math.PI * 2);
    ctx.strokeStyle = this.colour("--fg");
    ctx.lineWidth = 1.5;
    ctx.stroke();
    this.drawLabels(ctx, [i], (j) => this.toScreen(j)[0], (j) => this.toScreen(j)[1], this.camera.scale);
  }

  // Over the cached picture: the rest dimmed, the note's own lines and neighbours in full.
  // Drawn onto a layer of the cache's size and camera, so panning moves it with the picture: a
  // hub's thousands of long lines cost as much as the whole picture to draw again.
  private drawHighlight(target: HTMLCanvasElement, i: number, cam: Camera) {
    const ctx = target.getContext("2d")!;
    const W = this.width * 2;
    const H = this.height * 2;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, target.width, target.height);
    ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    ctx.globalAlpha = 0.6;
    ctx.fillStyle = this.colour("--bg");
    ctx.fillRect(0, 0, W, H);
    ctx.globalAlpha = 1;
    const sx = (j: number) => (this.positions[2 * j] - cam.x) * cam.scale + W / 2;
    const sy = (j: number) => (this.positions[2 * j + 1] - cam.y) * cam.scale + H / 2;
    const near = this.neighbours[i];
    ctx.beginPath();
    for (const j of near) {
      ctx.moveTo(sx(i), sy(i));
      ctx.lineTo(sx(j), sy(j));
    }
    ctx.strokeStyle = this.nodeColour(i);
    ctx.lineWidth = 1.5;
    ctx.stroke();
    // One path per colour: a hub has thousands of neighbours, and a fill per dot took a tenth
    // of a second.
    const byColour = new Map<string, number[]>();
    for (const j of [...near, i]) {
      const colour = this.nodeColour(j);
      let list = byColour.get(colour);
      if (!list) byColour.set(colour, (list = []));
      list.push(j);
    }
    for (const [colour, list] of byColour) {
      ctx.beginPath();
      for (const j of list) {
        const r = Math.max(3.5, this.screenRadius(j));
        ctx.moveTo(sx(j) + r, sy(j));
        ctx.arc(sx(j), sy(j), r, 0, Math.PI * 2);
      }
      ctx.fillStyle = colour;
      ctx.fill();
    }
    ctx.beginPath();
    ctx.arc(sx(i), sy(i), Math.max(3.5, this.screenRadius(i)) + 3, 0, Math.PI * 2);
    ctx.strokeStyle = this.colour("--fg");
    ctx.stroke();
    this.drawLabels(ctx, near.length > 40 ? [i] : [i, ...near], sx, sy, cam.scale);
  }

  // What tests and the benchmark read and drive.
  private testHook() {
    return {
      page: this,
      get ids() { return (this.page as GraphPage).ids; },
      get titles() { return (this.page as GraphPage).titles; },
      get current() { return (this.page as GraphPage).current; },
      get scale() { return (this.page as GraphPage).camera.scale; },
      get clusterIDs() { return (this.page as GraphPage).clusters; },
      get frame() { return (this.page as GraphPage).frame; },
      get converged() { return (this.page as GraphPage).converged; },
      // True once the server's frames show every pin sent and the layout has settled around them.
      get settledAfterPins() {
        const p = this.page as GraphPage;
        return p.converged && !p.pinInFlight && !p.pinPending && p.framePins >= (p.lastPin?.number ?? 0);
      },
      get firstFrameAt() { return (this.page as GraphPage).firstFrameAt; },
      get lastFullDrawMs() { return (this.page as GraphPage).lastFullMs; },
      get timings() { return (this.page as GraphPage).timings; },
      positions: () => Array.from(this.positions),
      screenOf: (i: number) => {
        const rect = this.canvas.getBoundingClientRect();
        const [x, y] = this.toScreen(i);
        return { x: rect.left + x, y: rect.top + y };
      },
      panBy: (dx: number, dy: number) => this.panBy(dx, dy),
      zoomAt: (x: number, y: number, f: number) => this.zoomAt(x, y, f),
      // One full drawing until its pixels exist: the canvas records drawing calls and rasterizes
      // them when read, so the one-pixel read is what makes the time honest.
      redrawAll: () => {
        const started = performance.now();
        this.fullQueued = true;
        this.draw();
        this.canvas.getContext("2d")!.getImageData(0, 0, 1, 1);
        return performance.now() - started;
      },
    };
  }
}
