// The outline commands and their keys: the editor binds them, the help lists them. Kept apart
// from the editor so a page can show them without loading CodeMirror.
export interface CommandKey {
  command: string;
  key: string;
  label: string;
  level?: number;
}

export const commandKeys: CommandKey[] = [
  { command: "fold", key: "Mod-Alt-[", label: "Fold the section" },
  { command: "unfold", key: "Mod-Alt-]", label: "Unfold the section" },
  ...[1, 2, 3].map((level) => ({
    command: "foldToLevel",
    key: `Mod-Alt-${level}`,
    label: `Fold to level ${level}`,
    level,
  })),
  { command: "unfoldAll", key: "Mod-Alt-0", label: "Unfold everything" },
  { command: "hoist", key: "Mod-Alt-ArrowRight", label: "Hoist the row" },
  { command: "unhoist", key: "Mod-Alt-ArrowLeft", label: "Back out of the hoist" },
  { command: "moveUp", key: "Alt-ArrowUp", label: "Move row up with its children" },
  { command: "moveDown", key: "Alt-ArrowDown", label: "Move row down with its children" },
  { command: "moveLeft", key: "Shift-Tab", label: "Outdent row with its children" },
  { command: "moveRight", key: "Tab", label: "Indent row with its children" },
  { command: "cycleTask", key: "Mod-Enter", label: "Cycle the task's state" },
  { command: "toggleBold", key: "Mod-b", label: "Bold" },
  { command: "toggleItalic", key: "Mod-i", label: "Italic" },
  { command: "toggleHighlight", key: "Mod-Shift-h", label: "Highlight" },
  { command: "toggleStrike", key: "Mod-Shift-x", label: "Strike through" },
  { command: "toggleCode", key: "Mod-e", label: "Inline code" },
];
