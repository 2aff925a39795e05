// A small collection with something for every check: sections to fold, rows with children to
// move, tasks to tick, a wiki link to follow, a word only one note holds.
export const welcome = `# Welcome

A first note. See [[Second Note]] for more. #project/alpha

## Section A
- Alpha
\t- alpha child
- Beta

## Section B
Text under B.
- [ ] Buy stamps
- [ ] Call the plumber
`;

export const second = `# Second Note

The only note that mentions a zebra.
`;

export const collection = {
  "Welcome.md": welcome,
  "Second Note.md": second,
};
