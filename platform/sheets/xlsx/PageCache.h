#pragma once

namespace sheets::xlsx {

// Makes pugixml take its memory from a cache of pages kept by each thread, for the whole process.
// pugixml frees a block with the allocator in place when it frees it, so the allocator must never
// change while a document lives: this is called once, at the start of every workbook read
// (XlsxReader.cpp), before any part is parsed, and nothing else in the program uses pugixml.
// Calls after the first change nothing.
void installPugixmlPageCache();

} // namespace sheets::xlsx
