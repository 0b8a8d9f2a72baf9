// A filter on sales.created_at that the index on that column can serve, private to the db folder.
//
// TARNIK_CREATED_AT_WINDOW(lo, hi) holds every row whose date(created_at) lies from date(lo) to
// date(hi), lo and hi being SQL expressions (a `?` or 'now'). A stamp's text starts with a date
// that its offset (up to 14:59), an hour of 24:00 or a day past the month's end (02-31) moves by
// at most four days forward or one day back, so a text window a few days wider holds every
// such row. Numbers, blobs and the word "now", which date() reads as well, lie outside any text
// window and come in through their own index ranges. The window only narrows: callers follow it
// with the exact date() filter, so the answer is that filter's.
#pragma once

#define TARNIK_CREATED_AT_WINDOW(lo, hi)                              \
  "((created_at >= date(" lo ", '-4 days') AND created_at < date(" hi \
  ", '+2 days')) "                                                    \
  "OR created_at < '' OR (created_at >= 'N' AND created_at < 'o') OR created_at >= x'')"
