/* Driver nodes of the platform's audio and HDMI drivers, and the commands
 * built on them. Each helper opens the node, does one read or write and
 * closes it; a node that can't be opened reads as 0. */
#ifndef ZOR_OMX_NODES_H
#define ZOR_OMX_NODES_H

#define ZOR_NODE_DIGITAL_RAW "/sys/class/audiodsp/digital_raw"
#define ZOR_NODE_DIGITAL_CODEC "/sys/class/audiodsp/digital_codec"
#define ZOR_NODE_HDMI_AUD_CH "/sys/class/vnhdmitx/vnhdmitx0/aud_ch"
#define ZOR_NODE_AUDIO_DEBUG "/sys/class/vnaudio/debug"

/* The node's leading decimal integer. */
int omxzor_get_sysfs_int(const char *path);
/* The node's leading unsigned number in any base. */
unsigned long omxzor_get_sysfs_uint(const char *path);
/* Writes the value as decimal text (the node created and truncated); 0, or
 * -1 when the node can't be opened. */
int omxzor_set_sysfs_int(const char *path, int value);
/* Headphone hint to the audio driver; 1, or 0 when the node can't be opened. */
int zork3_HPS_set_info(int value);
/* Clear command to the audio driver's debug node. */
void zork3_clear_exchange_info();
/* Asks the HDMI driver for the channel count's audio setting. */
void HDMI_Aud_ch_Set(int channels);

#endif
