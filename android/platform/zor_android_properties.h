/* Stand-in for the platform's system properties: a process-wide map of
 * names to values. A value is at most ZOR_PROP_VALUE_MAX - 1 (91)
 * characters; longer ones are cut when set. */
#ifndef ZOR_ANDROID_PROPERTIES_H
#define ZOR_ANDROID_PROPERTIES_H

#define ZOR_PROP_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the value of `name` with its terminator into `value` (room for
 * ZOR_PROP_VALUE_MAX bytes) and returns its length; an unset property gives
 * the empty text and 0. */
int __system_property_get(const char *name, char *value);

/* Host side: sets (a null value removes) one property; clears all. */
void zorAndroidPropertySet(const char *name, const char *value);
void zorAndroidPropertiesClear(void);

#ifdef __cplusplus
}
#endif

#endif
