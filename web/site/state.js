// The page's state, in one place. Every change of what is asked (the
// fields, the lists) begins a new search generation; an answer that comes
// back for an older one is dropped, so the page never shows words for a
// query that is no longer in its fields.
export const state = {
  generation: 0,
  // The answer shown: { out, groups, pattern, shown: [n per group] }, or null.
  answer: null,
  // 'list': each group in its list's order (best first); 'az': A–Z.
  sort: 'list',
  // The user's own lists (Files), or null for the site's.
  own: null,
  // The files the user chose last, lists or not.
  ownFiles: [],
};

export const begin = () => ++state.generation;
export const isCurrent = (generation) => generation === state.generation;
