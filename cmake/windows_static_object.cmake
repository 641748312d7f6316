# Run with cmake -P when the Windows static archive is built: its one object, partially linked
# from the library's objects, in which every symbol but the interface's is local.
#
# The compiler puts every C++ inline entity (the C runtime's snprintf wrapper from its headers,
# the runtime's typeinfo, GCC's .refptr pointers, the scrambled texts) in a COMDAT section of its
# own in each object that uses it. mingw-w64's partial link keeps one copy and leaves the other
# objects' calls as references beside it, which no longer find it once it is local; left
# global, a vendor's object or the C++ runtime could take its place. So each object first
# makes its own copies private and plain: no copy is shared, none is ever discarded.
#
# -DCXX=<driver> -DOBJCOPY=<objcopy> -DOBJDUMP=<objdump> -DOUTPUT=<object>
# -DOBJECTS=<objects, separated by |>
string(REPLACE "|" ";" objects "${OBJECTS}")
set(work "${OUTPUT}.parts")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

set(index 0)
set(private_objects)
foreach(object IN LISTS objects)
  execute_process(COMMAND "${OBJDUMP}" -h "${object}" OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  # A COMDAT section is named after the symbol it defines: .text$<symbol>, .rdata$<symbol>...
  string(REGEX MATCHALL "[ \t]\\.(text|rdata|data|bss)\\$[^ \t\r\n]+" comdat_sections "${headers}")
  set(localize)
  foreach(section IN LISTS comdat_sections)
    string(REGEX REPLACE "^[ \t]\\.[a-z]+\\$" "" symbol "${section}")
    list(APPEND localize "--localize-symbol=${symbol}")
  endforeach()
  math(EXPR index "${index} + 1")
  set(private_object "${work}/${index}.o")
  # New flags without the link-once one; .pdata$ and .xdata$ are the unwind tables of .text$.
  execute_process(COMMAND "${OBJCOPY}" ${localize}
      "--set-section-flags=.text$*=alloc,load,readonly,code,contents"
      "--set-section-flags=.rdata$*=alloc,load,readonly,data,contents"
      "--set-section-flags=.data$*=alloc,load,data,contents"
      "--set-section-flags=.bss$*=alloc"
      "--set-section-flags=.pdata$*=alloc,load,readonly,data,contents"
      "--set-section-flags=.xdata$*=alloc,load,readonly,data,contents"
      "${object}" "${private_object}"
    COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND private_objects "${private_object}")
endforeach()

execute_process(COMMAND "${CXX}" -r -nostdlib -o "${work}/partial.o" ${private_objects}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${OBJCOPY}" --wildcard "--keep-global-symbol=tarnquist_*" "${work}/partial.o" "${OUTPUT}"
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${work}")
