# Fails the build when a file is larger than its budget: cmake -DFILE=... -DBUDGET=bytes -P this.
file(SIZE "${FILE}" size)
if(size GREATER BUDGET)
  message(FATAL_ERROR "${FILE} is ${size} bytes, over its budget of ${BUDGET} bytes")
endif()
message(STATUS "${FILE}: ${size} bytes (budget ${BUDGET})")
