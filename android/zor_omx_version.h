/* Version reporting of the component. */
#ifndef ZOR_OMX_VERSION_H
#define ZOR_OMX_VERSION_H

/* Logs the component's version record. */
void print_version_info(void);

#endif
