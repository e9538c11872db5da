/*
 * The machine-dependent part of the JNI header for Windows x86-64, for
 * cross-building the JNI library with mingw-w64: the JNI header itself comes
 * from the build machine's JDK, this file takes the place of its jni_md.h.
 * The definitions are those of the Windows JNI ABI.
 */
#ifndef TKV_JNI_MD_WIN32_H
#define TKV_JNI_MD_WIN32_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
