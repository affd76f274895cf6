// A mapping table whose `part` element pulls in the form document named by its `src`
// attribute (a nested document) and writes its `item` children: "[P]<part xmlsrc=...>
// <item>..</item></part>[S]".
#pragma once

inline constexpr char kNestedTable[] =
    "define = ( PLEXO_PREFIX = \"[P]\", PLEXO_SUFFIX = \"[S]\" ),"
    "description = ( part = ( notext,"
    "  start = ( symvalue = double, text = (\"<part \", $src = @/DOWNLOADXML, \">\") ),"
    "  ^item = ( start = ( text = (\"<item>\") ), end = ( text = (\"</item>\") ) ),"
    "  use = /description/part,"
    "  end = ( text = (\"</part>\") ) ) ),";
