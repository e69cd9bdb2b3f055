// The host display's rotation over XRandR 1.2, on a connection of our own for each turn:
// the output's CRTC is switched off when the screen must change its size first, the
// screen takes the size of the turned CRTCs, and the CRTC comes back with its mode,
// place and outputs and the new rotation (or, refused, with its old one).
#include "platform/ui/HostDisplay.h"

#include "platform/ui/DeviceShell.h"
#include "platform/SystemLibrary.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ui::host {
namespace {

// The RandR extension's client library, bound at the first turn of the display.
#define QCLIENT_RANDR_FUNCTIONS(F)                                                                                     \
    F(xcb_randr_id) F(xcb_randr_get_crtc_info) F(xcb_randr_get_crtc_info_outputs)                                      \
    F(xcb_randr_get_crtc_info_outputs_length) F(xcb_randr_get_crtc_info_reply) F(xcb_randr_get_output_info)            \
    F(xcb_randr_get_output_info_reply) F(xcb_randr_get_output_primary) F(xcb_randr_get_output_primary_reply)           \
    F(xcb_randr_get_screen_resources_current) F(xcb_randr_get_screen_resources_current_crtcs)                          \
    F(xcb_randr_get_screen_resources_current_crtcs_length) F(xcb_randr_get_screen_resources_current_modes)             \
    F(xcb_randr_get_screen_resources_current_modes_length) F(xcb_randr_get_screen_resources_current_outputs)           \
    F(xcb_randr_get_screen_resources_current_outputs_length) F(xcb_randr_get_screen_resources_current_reply)           \
    F(xcb_randr_query_version) F(xcb_randr_query_version_reply) F(xcb_randr_set_crtc_config)                           \
    F(xcb_randr_set_crtc_config_reply) F(xcb_randr_set_screen_size_checked)
// The functions called below through the bound library are the ones named in the list above, so a
// new RandR call needs its name added there.
QCLIENT_SYSTEM_LIBRARY(RandrLibrary, Randr, "libxcb-randr.so.0", QCLIENT_RANDR_FUNCTIONS)

struct FreeReply {
    // xcb hands out replies from malloc, so they go back through free and not delete. Taking void*
    // lets one deleter serve all the reply types.
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Closes the connection on each way out of the turn. xcb_connect gives an object even when it
// fails, and that one has to be disconnected too.
struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Maps the device's orientation to RandR's rotation, which is one bit in a mask and can therefore
// be tested against the set a CRTC supports. DMDO_0 and any unlisted value give the upright
// rotation.
uint16_t RotationOf(DWORD orientation)
{
    switch (orientation) {
    case DMDO_90: return XCB_RANDR_ROTATION_ROTATE_90;
    case DMDO_180: return XCB_RANDR_ROTATION_ROTATE_180;
    case DMDO_270: return XCB_RANDR_ROTATION_ROTATE_270;
    default: return XCB_RANDR_ROTATION_ROTATE_0;
    }
}

// True for a quarter turn either way, where width and height change places.
bool Sideways(uint16_t rotation)
{
    return (rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270)) != 0;
}

// The requests pass no error pointer, so a protocol error shows up as a null reply. That counts as
// failed, like a reply with any status other than success.
long Outcome(const Reply<xcb_randr_set_crtc_config_reply_t>& reply)
{
    return reply != nullptr && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS ? DISP_CHANGE_SUCCESSFUL
                                                                               : DISP_CHANGE_FAILED;
}

}  // namespace

// Gathers and checks everything first and changes the display last: up to the point where the CRTC
// is switched off, each early return leaves the host's screen as it was.
long TurnHostDisplay(DWORD orientation)
{
    const RandrLibrary* randr = Randr();
    if (randr == nullptr)
        return DISP_CHANGE_FAILED;
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> owned(xcb_connect(nullptr, &screenNumber));
    xcb_connection_t* c = owned.get();
    if (xcb_connection_has_error(c))
        return DISP_CHANGE_FAILED;
    // This reply belongs to the connection's own cache and must not be freed, so it is a plain
    // pointer and not a Reply.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, randr->xcb_randr_id);
    if (extension == nullptr || !extension->present)
        return DISP_CHANGE_FAILED;
    const Reply<xcb_randr_query_version_reply_t> version(
        randr->xcb_randr_query_version_reply(c, randr->xcb_randr_query_version(c, 1, 2), nullptr));
    // A server with 1.1 is turned away here; 1.2 and anything higher, 2.0 included, passes.
    if (version == nullptr || (version->major_version == 1 && version->minor_version < 2))
        return DISP_CHANGE_FAILED;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // DISPLAY may name a screen other than the first; xcb_connect gives its number, and the
    // iterator is stepped that many times to reach it.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    const xcb_window_t root = screen->root;

    const Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
        randr->xcb_randr_get_screen_resources_current_reply(c, randr->xcb_randr_get_screen_resources_current(c, root),
                                                            nullptr));
    if (resources == nullptr)
        return DISP_CHANGE_FAILED;
    // Passed along with the later requests, so that the server can refuse one when its
    // configuration has changed since this reply.
    const xcb_timestamp_t configTime = resources->config_timestamp;

    // The output to turn: the primary one when it is lit, else the first lit one.
    std::vector<xcb_randr_output_t> outputs(
        randr->xcb_randr_get_screen_resources_current_outputs(resources.get()),
        randr->xcb_randr_get_screen_resources_current_outputs(resources.get()) +
            randr->xcb_randr_get_screen_resources_current_outputs_length(resources.get()));
    const Reply<xcb_randr_get_output_primary_reply_t> primary(
        randr->xcb_randr_get_output_primary_reply(c, randr->xcb_randr_get_output_primary(c, root), nullptr));
    if (primary != nullptr && primary->output != XCB_NONE) {
        const auto it = std::find(outputs.begin(), outputs.end(), primary->output);
        // Moves the primary output to the front and keeps the others in order: A, B, C with B as
        // primary becomes B, A, C. When the primary is unknown or not in the list, the server's
        // order stands.
        if (it != outputs.end())
            std::rotate(outputs.begin(), it, it + 1);
    }
    xcb_randr_crtc_t crtc = XCB_NONE;
    for (xcb_randr_output_t output : outputs) {
        const Reply<xcb_randr_get_output_info_reply_t> info(randr->xcb_randr_get_output_info_reply(
            c, randr->xcb_randr_get_output_info(c, output, configTime), nullptr));
        // An output can be connected and still dark; only one driven by a CRTC has a picture to
        // turn. A dark primary is passed over for the next lit output.
        if (info != nullptr && info->connection == XCB_RANDR_CONNECTION_CONNECTED && info->crtc != XCB_NONE) {
            crtc = info->crtc;
            break;
        }
    }
    if (crtc == XCB_NONE)
        return DISP_CHANGE_FAILED;
    const Reply<xcb_randr_get_crtc_info_reply_t> info(
        randr->xcb_randr_get_crtc_info_reply(c, randr->xcb_randr_get_crtc_info(c, crtc, configTime), nullptr));
    if (info == nullptr || info->mode == XCB_NONE)
        return DISP_CHANGE_FAILED;
    const uint16_t rotation = RotationOf(orientation);
    // The supported rotations are a set of bits. This is answered before anything is touched, so a
    // rotation the CRTC cannot do costs no flicker.
    if ((info->rotations & rotation) == 0)
        return DISP_CHANGE_BADMODE;
    // The low four bits are the rotation and the bits above them are reflections, which are left
    // out of the comparison.
    if ((info->rotation & 0x0F) == rotation)
        return DISP_CHANGE_SUCCESSFUL;

    // The mode's size, turned as asked.
    int width = 0;
    int height = 0;
    // The size is taken from the mode and not from the CRTC's reply, whose width and height
    // already follow its present rotation. A 1920x1080 mode is thus always the starting point,
    // whichever way the display stands now.
    const xcb_randr_mode_info_t* modes = randr->xcb_randr_get_screen_resources_current_modes(resources.get());
    for (int index = 0; index < randr->xcb_randr_get_screen_resources_current_modes_length(resources.get()); ++index) {
        if (modes[index].id == info->mode) {
            width = modes[index].width;
            height = modes[index].height;
        }
    }
    if (width == 0 || height == 0)
        return DISP_CHANGE_FAILED;
    // A 1920x1080 mode turned by 90 degrees covers 1080x1920; at 180 it stays 1920x1080.
    if (Sideways(rotation))
        std::swap(width, height);
    // All outputs of the CRTC are kept, not just the one that led here, because a CRTC may feed
    // several with the same picture and each must be named when it is lit again.
    std::vector<xcb_randr_output_t> crtcOutputs(randr->xcb_randr_get_crtc_info_outputs(info.get()),
                                                randr->xcb_randr_get_crtc_info_outputs(info.get()) +
                                                    randr->xcb_randr_get_crtc_info_outputs_length(info.get()));

    // The screen must hold every lit CRTC, this one turned.
    int screenWidth = info->x + width;
    // The CRTCs keep their places, so the screen is the largest right and bottom edge. With this
    // one at 0,0 turned to 1080x1920 and another of 1280x1024 at 1920,0, the screen becomes
    // 3200x1920.
    int screenHeight = info->y + height;
    const xcb_randr_crtc_t* crtcs = randr->xcb_randr_get_screen_resources_current_crtcs(resources.get());
    for (int index = 0; index < randr->xcb_randr_get_screen_resources_current_crtcs_length(resources.get()); ++index) {
        if (crtcs[index] == crtc)
            continue;
        const Reply<xcb_randr_get_crtc_info_reply_t> other(randr->xcb_randr_get_crtc_info_reply(
            c, randr->xcb_randr_get_crtc_info(c, crtcs[index], configTime), nullptr));
        if (other != nullptr && other->mode != XCB_NONE) {
            // Another CRTC's size in the reply already includes its own rotation, so it is not
            // swapped here.
            screenWidth = std::max(screenWidth, other->x + other->width);
            screenHeight = std::max(screenHeight, other->y + other->height);
        }
    }
    // When the size stays the same, as for a half turn of a lone CRTC that fills the screen, the
    // CRTC is set just once without going dark.
    if (screenWidth != screen->width_in_pixels || screenHeight != screen->height_in_pixels) {
        // Off first: the old extent may not fit the new screen.
        const Reply<xcb_randr_set_crtc_config_reply_t> off(randr->xcb_randr_set_crtc_config_reply(
            c,
            randr->xcb_randr_set_crtc_config(c, crtc, XCB_CURRENT_TIME, configTime, 0, 0, XCB_NONE,
                                             XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
            nullptr));
        // The screen's size has not been touched yet, so a refusal can simply end the turn.
        if (Outcome(off) != DISP_CHANGE_SUCCESSFUL)
            return DISP_CHANGE_FAILED;
        // The screen keeps its dots per inch.
        const auto millimetres = [](int pixels, int oldPixels, int oldMillimetres) {
            // Scales the old millimetres by the change in pixels, widened to 64 bits for the
            // product: 508 mm over 1920 pixels gives 508 * 1080 / 1920 = 285 mm for 1080 pixels,
            // the fraction dropped. An old size of zero gives 0.
            return static_cast<uint32_t>(oldPixels > 0 ? static_cast<int64_t>(oldMillimetres) * pixels / oldPixels : 0);
        };
        // The checked form waits for the server's answer, so the resize is settled before the CRTC
        // is lit. An error does not end the turn, because the CRTC is off at this point and must
        // be lit again in any case.
        xcb_generic_error_t* error = xcb_request_check(
            c, randr->xcb_randr_set_screen_size_checked(
                   c, root, static_cast<uint16_t>(screenWidth), static_cast<uint16_t>(screenHeight),
                   millimetres(screenWidth, screen->width_in_pixels, screen->width_in_millimeters),
                   millimetres(screenHeight, screen->height_in_pixels, screen->height_in_millimeters)));
        std::free(error);  // the old size is still a size the CRTC can be lit in
    }
    // Lights the CRTC with its former mode, place and outputs. It takes the full rotation mask, so
    // the way back can pass the old value with its reflection bits.
    const auto light = [&](uint16_t withRotation) {
        const Reply<xcb_randr_set_crtc_config_reply_t> set(randr->xcb_randr_set_crtc_config_reply(
            c,
            randr->xcb_randr_set_crtc_config(c, crtc, XCB_CURRENT_TIME, configTime, info->x, info->y, info->mode,
                                             withRotation, static_cast<uint32_t>(crtcOutputs.size()),
                                             crtcOutputs.data()),
            nullptr));
        return Outcome(set);
    };
    if (light(rotation) == DISP_CHANGE_SUCCESSFUL)
        return DISP_CHANGE_SUCCESSFUL;
    // Refused: the output comes back as it was (the screen's size may stay larger).
    light(info->rotation);
    // The turn counts as failed even when the old rotation has come back.
    return DISP_CHANGE_FAILED;
}

}  // namespace ui::host
