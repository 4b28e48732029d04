// Parameter indexes and buffer calls: what each gives back and what it
// leaves stored.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/omx_client.h"
#include "node_root.h"
#include "player/zor_frame_player_instance.h"

namespace {

using zortest::Component;
using zortest::omxRecord;

// {state, call, record change} -> result and stored effect.
struct ParamCase {
  // Names the row in failure output through SCOPED_TRACE, so a failed expectation inside a shared
  // lambda can be traced back to its case.
  const char *name;
  // The state the component is brought to before call runs. Loaded rows use the component as
  // constructed, other rows go through toState first.
  OMX_STATETYPE state;
  // Makes the request and returns the component's answer. The lambdas capture nothing, so a row
  // can carry no state over to another row.
  std::function<OMX_ERRORTYPE(OMX_COMPONENTTYPE *)> call;
  OMX_ERRORTYPE result;
  // Gets the component's context after the call, which lets a row prove that a refused set changed
  // nothing or that an accepted one was adjusted.
  std::function<void(omxZORDecContext *)> check;  // may be empty
};

// Works as read, edit, write: the record is first filled with the current options, so the set
// differs from them only in what edit touches, and a refusal can be put down to that edit. The
// result of the read is dropped; only the answer to the write is returned. Because edit runs after
// the read, a row may also change nPortIndex and have just the write see it.
OMX_ERRORTYPE setOptions(OMX_COMPONENTTYPE *h, const std::function<void(OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE &)> &edit) {
  auto o = omxRecord<OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE>();
  h->GetParameter(h, OMX_IndexParamAudioZORDecoderOptions, &o);
  edit(o);
  return h->SetParameter(h, OMX_IndexParamAudioZORDecoderOptions, &o);
}

// Same read, edit, write path as setOptions, but the record is made for port 1, since the table
// expects the PCM index to be refused on port 0. With an empty edit it writes back what was read,
// which the idle row uses to test the state alone.
OMX_ERRORTYPE setPcm(OMX_COMPONENTTYPE *h, const std::function<void(OMX_AUDIO_PARAM_PCMMODETYPE &)> &edit) {
  auto pcm = omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
  h->GetParameter(h, OMX_IndexParamAudioPcm, &pcm);
  edit(pcm);
  return h->SetParameter(h, OMX_IndexParamAudioPcm, &pcm);
}

// The port is a parameter here because both ports have a definition. For port 2 the ignored read
// may fail too; what the row compares is the answer to the write.
OMX_ERRORTYPE setPort(OMX_COMPONENTTYPE *h, OMX_U32 port, const std::function<void(OMX_PARAM_PORTDEFINITIONTYPE &)> &edit) {
  auto def = omxRecord<OMX_PARAM_PORTDEFINITIONTYPE>(port);
  h->GetParameter(h, OMX_IndexParamPortDefinition, &def);
  edit(def);
  return h->SetParameter(h, OMX_IndexParamPortDefinition, &def);
}

// Declares a record one byte smaller than its type while the memory behind it stays whole. The
// refusal therefore has to come from the check on nSize, and the port is a valid one for the index
// so that it cannot be the cause.
template <typename T>
OMX_ERRORTYPE getShort(OMX_COMPONENTTYPE *h, OMX_INDEXTYPE index, OMX_U32 port) {
  auto record = omxRecord<T>(port);
  record.nSize = sizeof record - 1;
  return h->GetParameter(h, index, &record);
}

const ParamCase kParamCases[] = {
    {"pcm of port 0", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) {
       auto pcm = omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(0);
       return h->GetParameter(h, OMX_IndexParamAudioPcm, &pcm);
     },
     OMX_ErrorBadPortIndex, {}},
    {"null record", OMX_StateLoaded, [](OMX_COMPONENTTYPE *h) { return h->GetParameter(h, OMX_IndexParamAudioPcm, nullptr); },
     OMX_ErrorBadParameter, {}},
    {"unknown index", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) {
       // The first word gives the size in bytes, 64 * 4 = 256, and the rest are zero. With a
       // generous declared size, the index is what is left to refuse.
       OMX_U32 words[64] = {sizeof words};
       return h->GetParameter(h, OMX_IndexParamAudioMp3, words);
     },
     OMX_ErrorUnsupportedIndex, {}},
    {"short pcm record", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return getShort<OMX_AUDIO_PARAM_PCMMODETYPE>(h, OMX_IndexParamAudioPcm, 1); },
     OMX_ErrorBadParameter, {}},
    {"short port definition", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return getShort<OMX_PARAM_PORTDEFINITIONTYPE>(h, OMX_IndexParamPortDefinition, 0); },
     OMX_ErrorBadParameter, {}},
    {"short options", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) {
       return getShort<OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE>(h, OMX_IndexParamAudioZORDecoderOptions, 0);
     },
     OMX_ErrorBadParameter, {}},
    {"port format index 1, port 0", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) {
       auto f = omxRecord<OMX_AUDIO_PARAM_PORTFORMATTYPE>(0);
       // Format indexes count from 0, and each port is expected to have a single entry, so 1 is
       // the first index past the end.
       f.nIndex = 1;
       return h->GetParameter(h, OMX_IndexParamAudioPortFormat, &f);
     },
     OMX_ErrorNoMore, {}},
    {"port format index 1, port 1", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) {
       // This row goes through SetParameter, unlike the one for port 0, so the end of the list is
       // checked on the write path as well.
       auto f = omxRecord<OMX_AUDIO_PARAM_PORTFORMATTYPE>(1);
       f.nIndex = 1;
       return h->SetParameter(h, OMX_IndexParamAudioPortFormat, &f);
     },
     OMX_ErrorNoMore, {}},
    {"options drc 101", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setOptions(h, [](auto &o) { o.nDRCPercent = 101; o.nSpkrOut = 9; }); },
     OMX_ErrorBadParameter, [](omxZORDecContext *c) { EXPECT_EQ(c->decoderOptions.nSpkrOut, 2u); }},
    {"options bit width 20", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setOptions(h, [](auto &o) { o.nOutputBitWidth = 20; }); },
     OMX_ErrorBadParameter, [](omxZORDecContext *c) { EXPECT_EQ(c->decoderOptions.nOutputBitWidth, 16u); }},
    {"options substream 4", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setOptions(h, [](auto &o) { o.nSubstreamIndex = 4; }); },
     OMX_ErrorBadParameter, {}},
    {"options three replace sets", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setOptions(h, [](auto &o) { o.nReplaceSets = 3; }); },
     OMX_ErrorBadParameter, [](omxZORDecContext *c) { EXPECT_EQ(c->decoderOptions.nReplaceSets, 0u); }},
    {"options speaker mask refused by the player", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setOptions(h, [](auto &o) { o.nSpkrOut = 0x4; }); },
     OMX_ErrorBadParameter, [](omxZORDecContext *c) { EXPECT_EQ(c->decoderOptions.nSpkrOut, 2u); }},
    {"options speaker mask 31 kept as 15", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) {
       // 31 is binary 11111 and 15 is 01111, so the set succeeds but the bit worth 16 is dropped.
       // The other two values are within their limits: 40 percent passes where 101 is refused, and
       // two replace sets pass where three are refused.
       return setOptions(h, [](auto &o) { o.nSpkrOut = 31; o.nDRCPercent = 40; o.nReplaceSets = 2; });
     },
     OMX_ErrorNone,
     [](omxZORDecContext *c) {
       EXPECT_EQ(c->decoderOptions.nSpkrOut, 15u);
       EXPECT_EQ(c->decoderOptions.nDRCPercent, 40u);
       // The stored record must still carry its full size, as later reads of the options start
       // from it.
       EXPECT_EQ(c->decoderOptions.nSize, sizeof c->decoderOptions);
     }},
    {"options on port 1", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setOptions(h, [](auto &o) { o.nPortIndex = 1; }); }, OMX_ErrorBadPortIndex, {}},
    {"pcm 0 channels", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setPcm(h, [](auto &p) { p.nChannels = 0; }); }, OMX_ErrorBadParameter, {}},
    {"pcm 17 channels", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setPcm(h, [](auto &p) { p.nChannels = 17; }); }, OMX_ErrorBadParameter,
     [](omxZORDecContext *c) { EXPECT_EQ(c->pcmMode.nChannels, 2u); }},
    {"pcm big endian", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setPcm(h, [](auto &p) { p.eEndian = OMX_EndianBig; }); }, OMX_ErrorBadParameter, {}},
    {"pcm 5.1 mapping", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) {
       // Six distinct speakers are expected to give a mask with six bits set, 0x3F, one for each
       // mapped channel.
       return setPcm(h, [](auto &p) {
         const OMX_AUDIO_CHANNELTYPE map[6] = {OMX_AUDIO_ChannelLF, OMX_AUDIO_ChannelRF, OMX_AUDIO_ChannelCF,
                                               OMX_AUDIO_ChannelLFE, OMX_AUDIO_ChannelLS, OMX_AUDIO_ChannelRS};
         p.nChannels = 6;
         // Copies the first six entries only. Later entries keep what the read returned, and
         // nChannels = 6 tells how many count.
         std::memcpy(p.eChannelMapping, map, sizeof map);
       });
     },
     OMX_ErrorNone, [](omxZORDecContext *c) { EXPECT_EQ(c->speakerMask, 0x3Fu); }},
    {"port buffers 8", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) {
       // Static storage lets the inner lambda name the array without capturing it, and keeps the
       // string alive after the call returns.
       static char mime[] = "audio/other";
       // Mixes two fields a client may change with two it may not. The call succeeds as a whole,
       // so the checks have to show which edits were kept.
       return setPort(h, 0, [](auto &d) {
         d.nBufferCountActual = 8;
         d.nBufferSize = 50000;
         d.format.audio.cMIMEType = mime;
         d.eDir = OMX_DirOutput;
       });
     },
     OMX_ErrorNone,
     [](omxZORDecContext *c) {
       // Count and size follow the client: 8 lies between the refused values 5 and 17 used on the
       // other port, and 50000 is above the 40960 bytes an input buffer has by default.
       EXPECT_EQ(c->inputPortDef.nBufferCountActual, 8u);
       EXPECT_EQ(c->inputPortDef.nBufferSize, 50000u);
       // The MIME type and direction stay the component's own although the record said otherwise,
       // and no error tells the client so.
       EXPECT_STREQ(c->inputPortDef.format.audio.cMIMEType, "audio/zorhd");
       EXPECT_EQ(c->inputPortDef.eDir, OMX_DirInput);
     }},
    {"port buffers 17", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setPort(h, 1, [](auto &d) { d.nBufferCountActual = 17; }); },
     OMX_ErrorBadParameter, [](omxZORDecContext *c) { EXPECT_EQ(c->outputPortDef.nBufferCountActual, 6u); }},
    {"port buffers 5", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setPort(h, 1, [](auto &d) { d.nBufferCountActual = 5; }); },
     OMX_ErrorBadParameter, {}},
    {"port buffer size below the component's", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setPort(h, 1, [](auto &d) { d.nBufferSize = 65551; }); },
     OMX_ErrorBadParameter, [](omxZORDecContext *c) { EXPECT_EQ(c->outputPortDef.nBufferSize, 65552u); }},
    {"port definition of port 2", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) { return setPort(h, 2, [](auto &) {}); }, OMX_ErrorBadPortIndex, {}},
    {"role", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) {
       // A role other than the component's own is refused. FixedQueriesAndVersion covers the
       // opposite case by writing back the role it has just read.
       auto role = omxRecord<OMX_PARAM_COMPONENTROLETYPE>();
       std::strcpy(reinterpret_cast<char *>(role.cRole), "audio_decoder.mp3");
       return h->SetParameter(h, OMX_IndexParamStandardComponentRole, &role);
     },
     OMX_ErrorBadParameter, {}},
    {"zorhd on port 1", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) {
       // The wrong port gives OMX_ErrorUndefined here, not the OMX_ErrorBadPortIndex that the PCM,
       // options and port definition rows expect. A client that tells these errors apart depends
       // on the difference.
       auto z = omxRecord<OMX_AUDIO_PARAM_ZORHDTYPE>(1);
       return h->SetParameter(h, OMX_IndexParamAudioZorhd, &z);
     },
     OMX_ErrorUndefined, {}},
    {"zorhd multichannel pcm", OMX_StateLoaded,
     [](OMX_COMPONENTTYPE *h) {
       auto z = omxRecord<OMX_AUDIO_PARAM_ZORHDTYPE>(0);
       // Only this flag is given, so bExtendFormat must stay 0 below.
       // ExtendedFormatSwitchesTheDigitalCodecOnRawOutput sets the other flag.
       z.nFlags = OMX_AUDIO_ZORHD_FLAG_ADEC_CALL;
       z.nMultiChannelPcm = 1;
       return h->SetParameter(h, OMX_IndexParamAudioZorhd, &z);
     },
     OMX_ErrorNone,
     [](omxZORDecContext *c) {
       // One multichannel request changes several settings together: the output mode goes to 1,
       // while the speaker selection drops from its default of 2 to 0 and the speaker mask is 0
       // too. Code that changes one of them has to keep the others in step.
       EXPECT_EQ(c->decoderOptions.MultPCMOutMode, 1u);
       EXPECT_EQ(c->decoderOptions.nSpkrOut, 0u);
       EXPECT_EQ(c->speakerMask, 0u);
       EXPECT_EQ(c->PktPcmRawFlag, 1u);
       EXPECT_EQ(c->adec_call_flag, 1u);
       EXPECT_EQ(c->bExtendFormat, 0u);
     }},
    {"set in idle", OMX_StateIdle,
     [](OMX_COMPONENTTYPE *h) { return setPcm(h, [](auto &) {}); }, OMX_ErrorIncorrectStateOperation, {}},
    {"get in idle", OMX_StateIdle,
     [](OMX_COMPONENTTYPE *h) {
       // Reading stays allowed in Idle. Together with the row before it, this shows that the state
       // rule applies to writes and not to queries.
       auto pcm = omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
       return h->GetParameter(h, OMX_IndexParamAudioPcm, &pcm);
     },
     OMX_ErrorNone, {}},
};

TEST(ComponentParameters, CasesTable) {
  for (const ParamCase &c : kParamCases) {
    SCOPED_TRACE(c.name);
    // A new component for each row keeps stored settings from leaking into the next one. Checks
    // such as nSpkrOut still being 2 rely on starting from the defaults.
    Component component;
    // A fatal assertion leaves the whole test, so rows after a component that cannot be set up are
    // not run.
    ASSERT_EQ(component.initResult(), OMX_ErrorNone);
    if (c.state != OMX_StateLoaded) {
      ASSERT_TRUE(component.toState(c.state));
    }
    EXPECT_EQ(c.call(component.h()), c.result);
    // An empty std::function tests false, and calling one would throw. The check also runs after a
    // wrong result, because EXPECT_EQ does not stop the test.
    if (c.check) c.check(component.ctx());
  }
}

// The list mixes standard indexes, private ones and 0x12345, and the answer is the same for each.
// The state must therefore be tested before the index is looked up or the record is examined;
// otherwise some would report an unsupported index or a bad parameter.
TEST(ComponentParameters, EverySetIsRefusedOutsideLoaded) {
  Component component;
  ASSERT_EQ(component.initResult(), OMX_ErrorNone);
  ASSERT_TRUE(component.toState(OMX_StateIdle));
  // One buffer serves for the whole list: 256 words, with the first holding the size of 1024 bytes
  // and the rest zero.
  OMX_U32 record[256] = {sizeof record};
  const OMX_U32 indexes[] = {OMX_IndexParamPriorityMgmt, OMX_IndexParamAudioInit, OMX_IndexParamStandardComponentRole,
                             OMX_IndexParamPortDefinition, OMX_IndexParamCompBufferSupplier,
                             OMX_IndexParamAudioPortFormat, OMX_IndexParamAudioPcm, OMX_IndexParamAudioZorhd,
                             OMX_IndexParamAudioZORDecoderOptions, 0x7F000005, 0x7F000009, 0x7F000011, 0x12345};
  for (OMX_U32 index : indexes)
    EXPECT_EQ(component.h()->SetParameter(component.h(), static_cast<OMX_INDEXTYPE>(index), record),
              OMX_ErrorIncorrectStateOperation)
        << std::hex << index;
}

// The count reported is the count written: the LFE is not taken off.
TEST(ComponentParameters, LfeStaysInTheReportedChannelCount) {
  // The mapping is the one from the 5.1 row of the table, but here the count is read back through
  // the client's interface instead of from the context.
  Component component;
  ASSERT_EQ(component.initResult(), OMX_ErrorNone);
  OMX_COMPONENTTYPE *h = component.h();
  ASSERT_EQ(setPcm(h,
                   [](auto &p) {
                     const OMX_AUDIO_CHANNELTYPE map[6] = {OMX_AUDIO_ChannelLF, OMX_AUDIO_ChannelRF, OMX_AUDIO_ChannelCF,
                                                           OMX_AUDIO_ChannelLFE, OMX_AUDIO_ChannelLS,
                                                           OMX_AUDIO_ChannelRS};
                     p.nChannels = 6;
                     std::memcpy(p.eChannelMapping, map, sizeof map);
                   }),
            OMX_ErrorNone);
  // A new record is used for the read, so the 6 must come from the component and cannot be left
  // over from the record that was written.
  auto pcm = omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
  ASSERT_EQ(h->GetParameter(h, OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNone);
  EXPECT_EQ(pcm.nChannels, 6u);
}

TEST(ComponentParameters, FixedQueriesAndVersion) {
  Component component;
  ASSERT_EQ(component.initResult(), OMX_ErrorNone);
  OMX_COMPONENTTYPE *h = component.h();
  // No field is filled in before the call, not even nSize, and success is still expected. The ten
  // words compared below are thus the component's own.
  OMX_PARAM_ZORCOMPONENTCAPABILITYTYPE capability;
  ASSERT_EQ(h->GetParameter(h, OMX_IndexParamZORComponentCapability, &capability), OMX_ErrorNone);
  const OMX_U32 expected[10] = {1, 1, 1, 1, 1, 0, 1, 0, 0, 0};
  for (int n = 0; n < 10; ++n) EXPECT_EQ(capability.nWords[n], expected[n]) << n;

  OMX_AUDIO_CONFIG_ZORHDDECODERINFOTYPE info{};
  info.nSize = sizeof info;
  // A marker value: if the query cleared or overwrote the reserved words, 77 would be lost. The
  // query may fill in hdmiI2sMode but must leave this word and nSize as the client set them.
  info.nReserved[0] = 77;
  ASSERT_EQ(h->GetParameter(h, OMX_IndexConfigAudioZorhdDecoderInfo, &info), OMX_ErrorNone);
  EXPECT_EQ(info.nSize, sizeof info);
  EXPECT_EQ(info.hdmiI2sMode, 0u);
  EXPECT_EQ(info.nReserved[0], 77u);

  auto role = omxRecord<OMX_PARAM_COMPONENTROLETYPE>();
  ASSERT_EQ(h->GetParameter(h, OMX_IndexParamStandardComponentRole, &role), OMX_ErrorNone);
  EXPECT_STREQ(reinterpret_cast<char *>(role.cRole), "audio_decoder.zorhd");
  // Writing back the role just read is accepted, so setting the role works as a confirmation and
  // not as a change.
  EXPECT_EQ(h->SetParameter(h, OMX_IndexParamStandardComponentRole, &role), OMX_ErrorNone);

  // OpenMAX IL limits component names to 128 bytes including the terminator, so the caller has to
  // supply that much room.
  char name[128];
  OMX_VERSIONTYPE version, ilVersion;
  OMX_UUIDTYPE uuid;
  ASSERT_EQ(h->GetComponentVersion(h, name, &version, &ilVersion, &uuid), OMX_ErrorNone);
  EXPECT_STREQ(name, "VNT.google.zorhd.decoder");
  EXPECT_EQ(version.s.nVersionMajor, 3);
  EXPECT_EQ(version.s.nVersionMinor, 80);
  EXPECT_EQ(version.s.nRevision, 9);
  EXPECT_EQ(version.s.nStep, 0);
  // Compares the whole version word, which covers major, minor, revision and step at once.
  EXPECT_EQ(ilVersion.nVersion, h->nVersion.nVersion);
  OMX_HANDLETYPE fromUuid;
  // The UUID starts with the bytes of the handle itself, which makes it unique among live
  // components in the process. Copying the bytes out avoids reading the byte array through a
  // pointer of another type. The byte right after the handle must be 0.
  std::memcpy(&fromUuid, uuid, sizeof fromUuid);
  EXPECT_EQ(fromUuid, h);
  EXPECT_EQ(uuid[sizeof fromUuid], 0);
  EXPECT_EQ(h->GetComponentVersion(h, nullptr, &version, &ilVersion, &uuid), OMX_ErrorBadParameter);

  OMX_U8 roleName[128];
  // Roles are enumerated from 0 and there is one, so index 1 ends the list with OMX_ErrorNoMore,
  // as with the port formats.
  EXPECT_EQ(h->ComponentRoleEnum(h, roleName, 0), OMX_ErrorNone);
  EXPECT_STREQ(reinterpret_cast<char *>(roleName), "audio_decoder.zorhd");
  EXPECT_EQ(h->ComponentRoleEnum(h, roleName, 1), OMX_ErrorNoMore);
  EXPECT_EQ(h->ComponentTunnelRequest(h, 0, nullptr, 0, nullptr), OMX_ErrorNotImplemented);
  EXPECT_EQ(h->UseEGLImage(h, nullptr, 0, nullptr, nullptr), OMX_ErrorNotImplemented);
  EXPECT_EQ(h->GetState(h, nullptr), OMX_ErrorBadParameter);
  EXPECT_EQ(h->SetCallbacks(h, nullptr, nullptr), OMX_ErrorBadParameter);
}

TEST(ComponentParameters, ExtendedFormatSwitchesTheDigitalCodecOnRawOutput) {
  // Declared before the component so that the nodes exist during its construction. Locals are
  // destroyed in reverse order, so the root also outlives the component.
  zortest::NodeRoot root;
  // The prefix makes the number base visible: read in base 10, parsing stops at the x and yields
  // 0, while base 16 would yield 1.
  root.write("/sys/class/audiodsp/digital_raw", "0x1");
  root.write("/sys/class/audiodsp/digital_codec", "0");
  Component component;
  ASSERT_EQ(component.initResult(), OMX_ErrorNone);
  auto z = omxRecord<OMX_AUDIO_PARAM_ZORHDTYPE>(0);
  z.nFlags = OMX_AUDIO_ZORHD_FLAG_EXTEND_FORMAT;
  z.nMultiChannelPcm = 1;
  ASSERT_EQ(component.h()->SetParameter(component.h(), OMX_IndexParamAudioZorhd, &z), OMX_ErrorNone);
  // The node held 0 before the call, so the 3 shows that the set itself writes to the node, while
  // the component is still in Loaded.
  EXPECT_EQ(root.read("/sys/class/audiodsp/digital_codec"), "3");
  EXPECT_EQ(component.ctx()->bExtendFormat, 1u);
  EXPECT_EQ(component.ctx()->PktPcmRawFlag, 1u);
  // digital_raw reads 0 as a decimal number: multichannel PCM is taken.
  EXPECT_EQ(component.ctx()->decoderOptions.MultPCMOutMode, 1u);
}

// The private indexes record their settings; the frame player and the
// parser see them only when the thread resets them on leaving Loaded.
TEST(ComponentParameters, PrivateValuesReachThePlayerAfterLoadedToIdle) {
  Component component;
  ASSERT_EQ(component.initResult(), OMX_ErrorNone);
  OMX_COMPONENTTYPE *h = component.h();
  // SetParameter takes a non-const pointer and an enum index, so the helper casts both. That lets
  // the values below stay const and the private indexes stay plain numbers.
  auto set = [&](OMX_U32 index, const void *value) {
    return h->SetParameter(h, static_cast<OMX_INDEXTYPE>(index), const_cast<void *>(value));
  };
  // Six of the calls below pass zero, yet bDecodeOnlyCore is the one flag that reads back as 0. A
  // zero value is thus not simply stored as an option switched off.
  const OMX_U32 none = 0, mode1 = 1, headphone = 1;
  const OMX_U32 pair[2] = {2, 7}, badPair[2] = {4, 7}, mask = 0x2;
  // The masks are arrays of bytes. The nonzero byte sits first in one and second in the other, so
  // a copy that mixed up the order or the two masks would show.
  const OMX_U8 assets[4] = {5, 0, 0, 0}, secondary[4] = {0, 3, 0, 0};
  EXPECT_EQ(set(0x7F000005, &none), OMX_ErrorNone);
  EXPECT_EQ(set(0x7F000006, &none), OMX_ErrorNone);
  EXPECT_EQ(set(0x7F000007, &none), OMX_ErrorNone);
  EXPECT_EQ(set(0x7F000009, pair), OMX_ErrorNone);
  // Returns success but must leave no trace: nReplaceSets is 1 afterwards and entry 0 still holds
  // the earlier pair {2, 7}. The client gets no sign that group 4 was ignored.
  EXPECT_EQ(set(0x7F000009, badPair), OMX_ErrorNone);
  EXPECT_EQ(set(0x7F00000A, assets), OMX_ErrorNone);
  EXPECT_EQ(set(0x7F00000B, secondary), OMX_ErrorNone);
  EXPECT_EQ(set(0x7F00000C, &none), OMX_ErrorNone);
  EXPECT_EQ(set(0x7F00000D, &mask), OMX_ErrorNone);
  EXPECT_EQ(set(0x7F00000E, &mode1), OMX_ErrorNone);
  EXPECT_EQ(set(0x7F00000F, &none), OMX_ErrorNone);
  EXPECT_EQ(set(0x7F000010, &none), OMX_ErrorNone);
  EXPECT_EQ(set(0x7F000011, &headphone), OMX_ErrorNone);
  EXPECT_EQ(set(0x7F000005, nullptr), OMX_ErrorBadParameter);

  // Reads the private settings back through the public options index, which shows that both routes
  // share one stored record.
  auto o = omxRecord<OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE>();
  ASSERT_EQ(h->GetParameter(h, OMX_IndexParamAudioZORDecoderOptions, &o), OMX_ErrorNone);
  EXPECT_EQ(o.bMultipleAssetDecode, 1u);
  EXPECT_EQ(o.bAnalogComp, 1u);
  EXPECT_EQ(o.bNoDecDefaultSpkrRemap, 1u);
  EXPECT_EQ(o.bDecodeOnlyCore, 0u);
  ASSERT_EQ(o.nReplaceSets, 1u);
  EXPECT_EQ(o.replaceSets[0].nGroup, 2u);
  EXPECT_EQ(o.replaceSets[0].nChSet, 7u);
  EXPECT_EQ(o.bActiveAssetMask, 1u);
  EXPECT_EQ(o.activeAssetMask[0], 5);
  EXPECT_EQ(o.bActiveSecondaryAssetMask, 1u);
  EXPECT_EQ(o.activeSecondaryAssetMask[1], 3);
  EXPECT_EQ(o.bDigDeliveryParser, 1u);
  EXPECT_EQ(o.bMultDmixOutput, 1u);
  EXPECT_EQ(o.nMultDmixOutputMask, 2u);
  EXPECT_EQ(o.bTransEncode, 1u);
  EXPECT_EQ(o.nTransEncodeMode, 1u);
  EXPECT_EQ(o.bPrimaryDecOnly, 1u);
  EXPECT_EQ(o.bSpdifOutput, 1u);
  EXPECT_EQ(o.bHeadphoneAvailable, 1u);

  // The pointer is taken in Loaded and used again after the transition, so the test relies on the
  // player being reset in place and not replaced.
  ZORDecFramePlayerInstance *fp = component.ctx()->framePlayer;
  // Nothing was handed to the player on the client's thread.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_Is_MultipleAssetDecode_Enabled(fp), 0);
  EXPECT_EQ(fp->config.primaryDecodeOnly, 0u);
  EXPECT_EQ(fp->config.spdifOutput, 0u);

  // The same player fields are compared before and after this transition. The later checks hold
  // only once the component's thread has finished its reset, so they must stay behind it.
  ASSERT_TRUE(component.toState(OMX_StateIdle));
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_Is_MultipleAssetDecode_Enabled(fp), 1);
  EXPECT_EQ(fp->config.primaryDecodeOnly, 1u);
  EXPECT_EQ(fp->config.spdifOutput, 1u);
  EXPECT_EQ(fp->config.primaryDecoderConfig.analogCompensation, 1u);
  // The pair set earlier arrives here as group 2, channel set 7, in the first replacement slot.
  EXPECT_EQ(fp->config.primaryDecoderConfig.replacement[0].groupIndex, 2u);
  EXPECT_EQ(fp->config.primaryDecoderConfig.replacement[0].channelSetIndex, 7u);
}

// Starts each test in Loaded with both ports given six buffers, the default count. That is why one
// more allocation is refused and why the component can go on to Idle.
class ComponentBuffers : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests can use
    // the headers without checking them again.
    ASSERT_EQ(component_.initResult(), OMX_ErrorNone);
    for (int n = 0; n < 6; ++n) {
      in_[n] = component_.allocate(0);
      out_[n] = component_.allocate(1);
      ASSERT_NE(in_[n], nullptr);
      ASSERT_NE(out_[n], nullptr);
    }
  }
  OMX_COMPONENTTYPE *h() { return component_.h(); }
  Component component_;
  OMX_BUFFERHEADERTYPE *in_[6] = {};
  OMX_BUFFERHEADERTYPE *out_[6] = {};
};

TEST_F(ComponentBuffers, AllocationChecks) {
  OMX_BUFFERHEADERTYPE *header = nullptr;
  // Large enough for a buffer of either port, and static so that 64 KB do not go on the stack.
  static OMX_U8 storage[65552];
  // One byte below the port's buffer size of 40960. The next call has the right size and is
  // refused for the count instead.
  EXPECT_EQ(h()->UseBuffer(h(), &header, 0, nullptr, 40959, storage), OMX_ErrorBadParameter);
  EXPECT_EQ(h()->UseBuffer(h(), &header, 0, nullptr, 40960, storage), OMX_ErrorBadParameter);  // a seventh
  EXPECT_EQ(h()->AllocateBuffer(h(), &header, 1, nullptr, 65552), OMX_ErrorBadParameter);
  EXPECT_EQ(h()->AllocateBuffer(h(), &header, 2, nullptr, 65552), OMX_ErrorBadParameter);
  EXPECT_EQ(h()->AllocateBuffer(h(), nullptr, 0, nullptr, 40960), OMX_ErrorBadParameter);
  // Checked after the whole run of refusals: none of them may write to the client's header
  // pointer.
  EXPECT_EQ(header, nullptr);
  const OMX_BUFFERHEADERTYPE *a = in_[0];
  EXPECT_EQ(a->nSize, sizeof(OMX_BUFFERHEADERTYPE));
  EXPECT_EQ(a->nAllocLen, 40960u);
  EXPECT_EQ(a->nInputPortIndex, 0u);
  // A header belongs to one port. The index for the other direction holds a value that matches
  // neither port, and the hand-in check for a wrong output index depends on that.
  EXPECT_EQ(a->nOutputPortIndex, 0xFFFFFFFEu);
  EXPECT_EQ(out_[0]->nOutputPortIndex, 1u);
  EXPECT_EQ(out_[0]->nInputPortIndex, 0xFFFFFFFEu);
  // Freeing needs a disabled port or the Idle state.
  EXPECT_EQ(h()->FreeBuffer(h(), 0, in_[5]), OMX_ErrorIncorrectStateOperation);
}

TEST_F(ComponentBuffers, HandInChecks) {
  // Handing in is refused in Loaded and again in Idle, though the header is valid and its port is
  // full. The state alone decides.
  EXPECT_EQ(h()->EmptyThisBuffer(h(), in_[0]), OMX_ErrorIncorrectStateOperation);  // Loaded
  ASSERT_TRUE(component_.toState(OMX_StateIdle));
  EXPECT_EQ(h()->EmptyThisBuffer(h(), in_[0]), OMX_ErrorIncorrectStateOperation);
  // Paused: buffers are taken in but not consumed, so they stay handed in.
  ASSERT_TRUE(component_.toState(OMX_StatePause));

  struct HandIn {
    const char *name;
    bool input;
    std::function<void(OMX_BUFFERHEADERTYPE &)> edit;
    OMX_ERRORTYPE result;
  };
  // The limits are tested right at the edge. For input, 100 + 40861 = 40961 is one past the 40960
  // bytes. For the wrapping case, 1 + 0xFFFFFFFF is 0 in 32 bits, so a check that merely added the
  // two and compared the sum would let it through. An offset equal to the length is accepted on
  // the output port, while one more is refused.
  const HandIn cases[] = {
      {"version 1.2", true, [](auto &b) { b.nVersion.s.nVersionMinor = 2; }, OMX_ErrorBadParameter},
      {"size", true, [](auto &b) { b.nSize = 8; }, OMX_ErrorBadParameter},
      {"output port index on input", true, [](auto &b) { b.nOutputPortIndex = 1; }, OMX_ErrorBadPortIndex},
      {"filled past the buffer", true, [](auto &b) { b.nOffset = 100; b.nFilledLen = 40861; }, OMX_ErrorBadParameter},
      {"offset past the buffer", true, [](auto &b) { b.nOffset = 40961; }, OMX_ErrorBadParameter},
      {"wrapping length", true, [](auto &b) { b.nOffset = 1; b.nFilledLen = ~OMX_U32{0}; }, OMX_ErrorBadParameter},
      {"whole buffer", true, [](auto &b) { b.nOffset = 0; b.nFilledLen = 40960; }, OMX_ErrorNone},
      {"output offset past the buffer", false, [](auto &b) { b.nOffset = 65553; }, OMX_ErrorBadParameter},
      {"output at its end", false, [](auto &b) { b.nOffset = 65552; }, OMX_ErrorNone},
  };
  // Starts at 1 so that in_[0] is never handed in and stays free for the checks after the loop.
  int n = 1;
  for (const HandIn &c : cases) {
    SCOPED_TRACE(c.name);
    OMX_BUFFERHEADERTYPE *header = c.input ? in_[n] : out_[n];
    // A refused header is restored, because the next row may use the same one and must see only
    // its own edit. An accepted header is left alone, as it is now in the component's hands.
    const OMX_BUFFERHEADERTYPE saved = *header;
    c.edit(*header);
    EXPECT_EQ(c.input ? h()->EmptyThisBuffer(h(), header) : h()->FillThisBuffer(h(), header), c.result);
    if (c.result != OMX_ErrorNone) *header = saved;
    // Moves on only after success, since a header already handed in would be refused for that
    // reason. The whole-buffer row takes in_[1], and the last row then takes out_[2].
    if (c.result == OMX_ErrorNone) ++n;
  }
  EXPECT_EQ(h()->EmptyThisBuffer(h(), nullptr), OMX_ErrorBadParameter);
  // A header that is not one of the port's, or is already handed in.
  OMX_BUFFERHEADERTYPE stranger = *in_[0];
  // The copy has the same contents as a valid header but another address, so headers must be
  // recognised by pointer and not by their fields.
  EXPECT_EQ(h()->EmptyThisBuffer(h(), &stranger), OMX_ErrorBadParameter);
  EXPECT_EQ(h()->EmptyThisBuffer(h(), in_[1]), OMX_ErrorBadParameter);
  EXPECT_EQ(h()->FillThisBuffer(h(), in_[0]), OMX_ErrorBadPortIndex);
  // Back in Idle every handed-in buffer has been returned and may go again.
  ASSERT_TRUE(component_.toState(OMX_StateIdle));
  // The two are in_[1] and out_[2], the ones the table had accepted. Refused headers must not come
  // back through a callback.
  EXPECT_EQ(component_.client().returned().size(), 2u);
  // Idle permits the free with the port still enabled. The header then no longer belongs to the
  // port, so the same pointer is refused the second time.
  EXPECT_EQ(h()->FreeBuffer(h(), 0, in_[1]), OMX_ErrorNone);
  EXPECT_EQ(h()->FreeBuffer(h(), 0, in_[1]), OMX_ErrorBadParameter);
}

TEST_F(ComponentBuffers, HeldBufferIsNotFreed) {
  ASSERT_TRUE(component_.toState(OMX_StateIdle));
  ASSERT_TRUE(component_.toState(OMX_StateExecuting));
  // Has to come before the flush, so that the client is already set to hold when the flush is
  // reported. Waiting for the hold then gives a fixed point at which out_[0] can be handed in
  // without being processed and returned.
  component_.client().hold();
  ASSERT_EQ(h()->SendCommand(h(), OMX_CommandFlush, 0, nullptr), OMX_ErrorNone);
  ASSERT_TRUE(component_.client().waitHolding());
  ASSERT_EQ(h()->FillThisBuffer(h(), out_[0]), OMX_ErrorNone);
  // Disabling the port makes FreeBuffer possible in Executing. The port's enabled flag changes
  // within SendCommand itself, as SendCommandChecks shows, so the frees below need not wait for
  // the held callback.
  ASSERT_EQ(h()->SendCommand(h(), OMX_CommandPortDisable, 1, nullptr), OMX_ErrorNone);
  // out_[0] is still with the component and must not be freed under it, while out_[1] was never
  // handed in and can go.
  EXPECT_EQ(h()->FreeBuffer(h(), 1, out_[0]), OMX_ErrorBadParameter);
  EXPECT_EQ(h()->FreeBuffer(h(), 1, out_[1]), OMX_ErrorNone);
  // Must come before the fixture is torn down, so that the held callback can return.
  component_.client().release();
}

TEST_F(ComponentBuffers, LastBufferOfAPopulatedPortReportsUnpopulated) {
  // Sets the flag by hand for the input port only. The expected two errors show that the output
  // port counts as populated in Idle without this.
  component_.ctx()->inputPortDef.bPopulated = OMX_TRUE;
  ASSERT_TRUE(component_.toState(OMX_StateIdle));
  // The first five frees leave the port with buffers and report nothing. The sixth empties it, so
  // twelve frees over both ports give two events.
  for (int n = 0; n < 6; ++n) EXPECT_EQ(h()->FreeBuffer(h(), 0, in_[n]), OMX_ErrorNone);
  for (int n = 0; n < 6; ++n) EXPECT_EQ(h()->FreeBuffer(h(), 1, out_[n]), OMX_ErrorNone);
  ASSERT_TRUE(component_.toState(OMX_StateLoaded));  // messages are taken in order
  // Both ports were populated in Idle and each lost its last buffer.
  EXPECT_EQ(component_.client().count(OMX_EventError, OMX_ErrorPortUnpopulated, 0), 2);
  EXPECT_EQ(component_.ctx()->inputPortDef.bPopulated, OMX_FALSE);
  EXPECT_EQ(component_.ctx()->outputPortDef.bPopulated, OMX_FALSE);
}

TEST(ComponentCommands, SendCommandChecks) {
  Component component;
  ASSERT_EQ(component.initResult(), OMX_ErrorNone);
  OMX_COMPONENTTYPE *h = component.h();
  EXPECT_EQ(h->SendCommand(h, OMX_CommandFlush, 2, nullptr), OMX_ErrorBadPortIndex);
  // The standard commands run from 0 to 4, so 5 is the first unknown one. In the same way, state 6
  // below is the first past OMX_StateWaitForResources.
  EXPECT_EQ(h->SendCommand(h, static_cast<OMX_COMMANDTYPE>(5), 0, nullptr), OMX_ErrorUnsupportedIndex);
  EXPECT_EQ(h->SendCommand(h, OMX_CommandStateSet, 6, nullptr), OMX_ErrorBadParameter);
  // Marks are accepted on the input port only. The second call has a valid port and is refused for
  // its null mark.
  EXPECT_EQ(h->SendCommand(h, OMX_CommandMarkBuffer, 1, nullptr), OMX_ErrorBadPortIndex);
  EXPECT_EQ(h->SendCommand(h, OMX_CommandMarkBuffer, 0, nullptr), OMX_ErrorBadParameter);
  EXPECT_EQ(h->SendCommand(h, OMX_CommandPortDisable, 1, nullptr), OMX_ErrorNone);
  // Read without waiting for an event, so the flag has to change on the calling thread, before the
  // command is reported as complete.
  EXPECT_EQ(component.ctx()->outputPortDef.bEnabled, OMX_FALSE);
  EXPECT_EQ(component.ctx()->inputPortDef.bEnabled, OMX_TRUE);
  EXPECT_EQ(h->SendCommand(h, OMX_CommandPortEnable, OMX_ALL, nullptr), OMX_ErrorNone);
  EXPECT_EQ(component.ctx()->outputPortDef.bEnabled, OMX_TRUE);
  ASSERT_TRUE(component.client().waitFor(OMX_EventCmdComplete, OMX_CommandPortEnable, 1));

  // The mark is the component's own copy: the client's may be gone.
  int target = 0, data = 0;
  {
    OMX_MARKTYPE mark{&target, &data};
    ASSERT_EQ(h->SendCommand(h, OMX_CommandMarkBuffer, 0, &mark), OMX_ErrorNone);
    // Overwrites the client's mark right after the call. If the component had kept the pointer,
    // the checks below would find null.
    mark = {nullptr, nullptr};
  }
  // The mark was queued before this state change, and messages are taken in order, so it has been
  // handled by the time Idle is reached.
  ASSERT_TRUE(component.toState(OMX_StateIdle));
  EXPECT_EQ(component.ctx()->markTarget, &target);
  EXPECT_EQ(component.ctx()->markData, &data);
  EXPECT_EQ(component.client().count(OMX_EventCmdComplete, OMX_CommandStateSet, OMX_StateIdle), 1);
}

}  // namespace
