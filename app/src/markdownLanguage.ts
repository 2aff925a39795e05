// The markdown language on its own: with the HTML, CSS and JavaScript parsers it brings for HTML
// blocks it is most of the editor's code, and a note's first drawing needs none of it (the rows'
// classes come from the server), so it loads apart from the editor.
export { markdown } from "@codemirror/lang-markdown";
