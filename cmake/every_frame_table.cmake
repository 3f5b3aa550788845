# Writes the C++ table of every distinct frame's SHA-256 and of the text
# cells left out of each hash, from the reference list (every-frame.json).
# Run at build time: cmake -DINPUT=every-frame.json -DOUTPUT=table.cpp -P this
file(READ "${INPUT}" json)
string(JSON frames GET "${json}" frames)
string(JSON frame_count LENGTH "${frames}")
math(EXPR last "${frame_count} - 1")
set(rows "")
foreach(i RANGE ${last})
  string(JSON frame MEMBER "${frames}" ${i})
  string(JSON hash GET "${frames}" ${frame})
  if(NOT frame MATCHES "^[1-9][0-9]*$" OR NOT hash MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "${INPUT}: frame '${frame}' with hash '${hash}'")
  endif()
  string(LENGTH "${hash}" digits)
  if(NOT digits EQUAL 64)
    message(FATAL_ERROR "${INPUT}: the hash of frame ${frame} has ${digits} digits")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hash}")
  string(APPEND rows "    {${frame}, {${bytes}}},\n")
endforeach()
string(JSON cell_count LENGTH "${json}" mask_cells_8x8)
math(EXPR last "${cell_count} - 1")
set(cells "")
foreach(i RANGE ${last})
  string(JSON x GET "${json}" mask_cells_8x8 ${i} x)
  string(JSON y GET "${json}" mask_cells_8x8 ${i} y)
  string(APPEND cells "    {${x}, ${y}},\n")
endforeach()
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new" "// Made by the build from ${input_name}; not to be edited.
#include \"host/every_frame.h\"

const ListedFrame kEveryFrame[] = {
${rows}};
const std::size_t kEveryFrameCount = ${frame_count};

const TextCell kTextCells[] = {
${cells}};
const std::size_t kTextCellCount = ${cell_count};
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
