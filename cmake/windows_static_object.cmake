# Run with cmake -P when the Windows static archive is built: the library's objects, rewritten
# so that they define no global symbol but the interface's tarnquist_* functions.
#
# mingw-w64's partial link (ld -r), which gives the Linux archive one object with its insides
# local, is no use here: it leaves the calls of a discarded COMDAT copy as references beside the
# copy it keeps, and it writes .pdata entries that point into the wrong unwind information, so
# an exception from a log sink never finds its handler. The objects stay apart instead:
#  - each C++ inline entity (the C runtime's snprintf wrapper from its headers, the C++
#    runtime's typeinfo, GCC's .refptr pointers, the scrambled texts) is in a COMDAT section
#    of its own in each object that uses it; those copies become private and plain, so none is
#    shared with the vendor's program or the C++ runtime, and none is discarded;
#  - every other global the objects define is renamed into the library's prefix, in all of
#    them alike, so they still find each other and can meet none of the vendor's names.
#
# -DOBJCOPY=<objcopy> -DOBJDUMP=<objdump> -DNM=<nm> -DOUTPUT_DIR=<folder>
# -DOBJECTS=<the library's objects, separated by |>; each is written to OUTPUT_DIR under its
# path below its object library's folder.
string(REPLACE "|" ";" objects "${OBJECTS}")

set(outputs)
set(defined)
foreach(object IN LISTS objects)
  string(REGEX REPLACE "^.*/CMakeFiles/[^/]+\\.dir/(\\./)?" "" relative "${object}")
  set(output "${OUTPUT_DIR}/${relative}")
  get_filename_component(output_folder "${output}" DIRECTORY)
  file(MAKE_DIRECTORY "${output_folder}")

  execute_process(COMMAND "${OBJDUMP}" -h "${object}" OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  # A COMDAT section is named after the symbol it defines: .text$<symbol>, .rdata$<symbol>...
  string(REGEX MATCHALL "[ \t]\\.(text|rdata|data|bss)\\$[^ \t\r\n]+" comdat_sections "${headers}")
  set(localize)
  foreach(section IN LISTS comdat_sections)
    string(REGEX REPLACE "^[ \t]\\.[a-z]+\\$" "" symbol "${section}")
    list(APPEND localize "--localize-symbol=${symbol}")
  endforeach()
  # New flags without the link-once one; .pdata$ and .xdata$ are the unwind tables of .text$.
  execute_process(COMMAND "${OBJCOPY}" ${localize}
      "--set-section-flags=.text$*=alloc,load,readonly,code,contents"
      "--set-section-flags=.rdata$*=alloc,load,readonly,data,contents"
      "--set-section-flags=.data$*=alloc,load,data,contents"
      "--set-section-flags=.bss$*=alloc"
      "--set-section-flags=.pdata$*=alloc,load,readonly,data,contents"
      "--set-section-flags=.xdata$*=alloc,load,readonly,data,contents"
      "${object}" "${output}"
    COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND outputs "${output}")

  execute_process(COMMAND "${NM}" --defined-only -g "${output}" OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^ \t\r\n]+\r?\n" names "${symbols}")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    if(NOT name MATCHES "^tarnquist_")
      list(APPEND defined "${name}")
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES defined)
list(SORT defined)
set(renames "")
foreach(name IN LISTS defined)
  string(APPEND renames "${name} tarnquist_internal_${name}\n")
endforeach()
set(rename_file "${OUTPUT_DIR}/renamed-symbols.txt")
file(WRITE "${rename_file}" "${renames}")
foreach(output IN LISTS outputs)
  execute_process(COMMAND "${OBJCOPY}" "--redefine-syms=${rename_file}" "${output}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
