/* A user program of the installed library: it links, creates and destroys a
 * parser and reads the re-encoder's version. */
#include <stdio.h>

#include "zor_parser.h"
#include "zor_transenc1m5.h"

int main(void) {
  ZORDecParserInstance *parser = NULL;
  if (ZORDecParser_SAPI_Create(&parser) != 0 || parser == NULL) return 1;
  if (ZORDecParser_SAPI_Destroy(parser) != 0) return 2;
  const char *version = ZORTransEnc1m5_GetVersion();
  if (version == NULL || version[0] == '\0') return 3;
  printf("zordec ok\n");
  return 0;
}
