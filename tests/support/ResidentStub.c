/* Stands in for a Firebird module when the sanitizer test programs are linked:
   its SONAME is the module's path, so the loader loads the module itself at
   start-up (see tests/CMakeLists.txt). It holds nothing. */
typedef int ZemfaResidentStub;
