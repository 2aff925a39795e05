#pragma once
// How the process's allocator treats the megabyte-sized buffers a long note passes through (its
// bytes, its line map, the index row SQLite reads and writes).
//
// glibc hands a buffer of that size out as fresh pages, or trims them off the heap when it is
// freed, so the next one faults every page in again: one ticked task in a 1 MB note spent more
// time in page faults than in its work. Programs call this once at start; it keeps buffers under
// 32 MB on the heap and up to 64 MB of freed heap for reuse.
void QBKeepLargeBuffersForReuse();
