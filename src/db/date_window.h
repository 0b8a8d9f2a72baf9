// The filters on the day of sales.created_at, private to the db folder.
//
// A sale's day is what SQLite's date() reads from its created_at, however the stamp is written
// (an offset, an hour of 24:00, a day past the month's end, a number, the word "now"). The
// index idx_sales_created_day holds date(created_at) for every row except those whose stamp is
// the word "now" (date() of it changes with the clock, so an index cannot hold it); a filter
// names the index's condition `created_at NOT LIKE 'now'` word for word so that the index serves
// it, and reaches the "now" rows through the index on created_at.
#pragma once

// Every row the index holds.
#define TARNIK_DAY_INDEXED "created_at NOT LIKE 'now'"
// The rows whose stamp is the word "now", in any case.
#define TARNIK_DAY_NOW_WORD "created_at >= 'N' AND created_at < 'o' AND created_at LIKE 'now'"

// `cols` of the sales whose date(created_at) = `day` (an SQL expression), as a subquery whose
// rows come in the order of the created_at index (stamps written as text, then numbers, the
// word "now", blobs): the order in which a sum over them adds.
#define TARNIK_SALES_OF_DAY(cols, day)                                                             \
  "(SELECT " cols " FROM sales WHERE " TARNIK_DAY_INDEXED " AND date(created_at) = " day           \
  " AND created_at >= '' AND created_at < x'' UNION ALL SELECT " cols                              \
  " FROM sales WHERE " TARNIK_DAY_INDEXED " AND date(created_at) = " day                           \
  " AND created_at < '' UNION ALL SELECT " cols " FROM sales WHERE " TARNIK_DAY_NOW_WORD           \
  " AND date(created_at) = " day " UNION ALL SELECT " cols " FROM sales WHERE " TARNIK_DAY_INDEXED \
  " AND date(created_at) = " day " AND created_at >= x'')"
