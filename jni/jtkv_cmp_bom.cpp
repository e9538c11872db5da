// Tkv.cmpBom(int, int): byte-order-mark relation of two code types.
#include "jtkv.h"

extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv_cmpBom(JNIEnv *, jclass, jint from, jint to) {
    return tkv_cmp_bom(from, to);
}
