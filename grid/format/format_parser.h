// The Format column definition language of the grid: tags C, F and FC (columns), G, FG
// and T (group header cells), X and FX (title header cells) and R (a crosstab block repeated
// once per key column "xkeyname_N" of the dataset), each followed by its attributes. The
// parser rebuilds the column model from the text.
#pragma once

#include <string_view>

#include "grid/format/column_model.h"
#include "interfaces/dataset.h"

// Rebuilds the columns and header cells of model from format, read up to its first NUL;
// dataset (may be null) gives the crosstab keys. Always 0. An empty text leaves the lists
// empty. The text cut into items is kept for the next parse on the thread: a parse of the
// same text again (the grids of a page that share a Format) starts from those items.
int ParseColumnFormat(std::u16string_view format, IDataSetU* dataset, CColumnModel* model);
// The same parse from the text alone, neither reading nor replacing the items kept on the
// thread: the plain form a parse from kept items must agree with.
int ParseColumnFormatAnew(std::u16string_view format, IDataSetU* dataset, CColumnModel* model);
