# Renames every symbol of the musl objects MEMBERS (extracted into DIR as
# NAME.lo) with the prefix resitab_musl_, writing NAME.o.
foreach(member IN LISTS MEMBERS)
  execute_process(COMMAND ${OBJCOPY} --prefix-symbols=resitab_musl_ ${DIR}/${member}.lo ${DIR}/${member}.o
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy could not rename the symbols of musl's ${member}.lo")
  endif()
endforeach()
