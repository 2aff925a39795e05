#pragma once
// The number of words of a note's text, as the "Words" figures of views and computed columns
// show it.
//
// A word is a maximal run of letters, digits and combining marks (Unicode general categories L,
// N and M), with two joiners kept inside a run: an apostrophe (' or ’) between two letters or
// digits ("don't", "rock’n’roll"), and a "." or "," between two digits ("3.14", "10,000").
// Everything else — white space, punctuation, symbols, markdown syntax, an ill-formed byte —
// separates words, so "well-known" is two words and "#tag" is one. Scripts written without
// spaces are counted per character: every Han ideograph, kana and Hangul syllable is a word of
// its own (a combining mark after one stays with it), which is how word processors count them.
//
// This is not ICU's word break iterator, on purpose: a view counts the words of every note it
// shows, each time it is shown, and one pass over the bytes with a table for ASCII (ICU is asked
// about non-ASCII scalars only) is many times faster than building break iterators. The text is
// expected to be UTF-8; ill-formed bytes are never read as letters. Pure; safe on any thread.
#include <cstdint>
#include <string_view>

namespace QBWordCount {
std::int64_t count(std::string_view utf8);
}  // namespace QBWordCount
