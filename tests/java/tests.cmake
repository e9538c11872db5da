# Tests of the Java binding in a real JVM, under -Xcheck:jni.  Every group of
# TkvTest runs as its own test; a JNI warning in the output fails it.
# (Left out of sanitizer builds: the JVM would need the sanitizer runtime
# preloaded.)
if(TARGET tkv_jar AND NOT TKV_SANITIZE)
  include(UseJava)
  add_jar(tkv_java_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TkvTest.java
    INCLUDE_JARS tkv_jar
    OUTPUT_NAME tkv_java_tests)
  add_dependencies(tkv_java_tests tkv)

  get_target_property(_tkv_jar tkv_jar JAR_FILE)
  get_target_property(_tkv_test_jar tkv_java_tests JAR_FILE)
  if(WIN32)
    set(_tkv_cp "${_tkv_jar}\;${_tkv_test_jar}")
  else()
    set(_tkv_cp "${_tkv_jar}:${_tkv_test_jar}")
  endif()

  # Newer JVMs warn about System.loadLibrary unless native access is granted.
  set(_tkv_jvm_flags -Xcheck:jni)
  if(Java_VERSION VERSION_GREATER_EQUAL 17)
    list(APPEND _tkv_jvm_flags --enable-native-access=ALL-UNNAMED)
  endif()

  foreach(group state nulls judge convert sources callbacks threads)
    add_test(NAME java_${group}
      COMMAND ${Java_JAVA_EXECUTABLE} ${_tkv_jvm_flags} -Djava.library.path=$<TARGET_FILE_DIR:tkv>
              -cp ${_tkv_cp} TkvTest ${group})
    set_tests_properties(java_${group} PROPERTIES
      FAIL_REGULAR_EXPRESSION "WARNING|FAIL \\["
      TIMEOUT 600
      LABELS java)
  endforeach()

  # tkv.jar alone: no library path holds libtkv, so the jar's own copy is loaded.
  add_test(NAME java_jar_alone
    COMMAND ${Java_JAVA_EXECUTABLE} ${_tkv_jvm_flags} -Djava.library.path=${CMAKE_CURRENT_BINARY_DIR}/no-such-dir
            -cp ${_tkv_cp} TkvTest state convert)
  set_tests_properties(java_jar_alone PROPERTIES
    FAIL_REGULAR_EXPRESSION "WARNING|FAIL \\["
    TIMEOUT 600
    LABELS java)
endif()
