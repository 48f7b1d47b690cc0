// Starts a program as a launcher or a file manager on a Wayland desktop does: with an activation
// token from the compositor in XDG_ACTIVATION_TOKEN, which lets the program's window take the
// focus. Usage: activation-launch PROGRAM [ARGUMENT...]
#include "xdg-activation-v1-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

static struct xdg_activation_v1* activation;
static char* token;

static void announce(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
        activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void withdraw(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {announce, withdraw};

static void issued(void* data, struct xdg_activation_token_v1* request, const char* value)
{
    (void)data;
    (void)request;
    token = strdup(value);
}

static const struct xdg_activation_token_v1_listener token_listener = {issued};

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: activation-launch PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "activation-launch: no Wayland display\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!activation) {
        fprintf(stderr, "activation-launch: the compositor offers no xdg_activation_v1\n");
        return 1;
    }
    struct xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &token_listener, NULL);
    xdg_activation_token_v1_commit(request);
    while (!token && wl_display_dispatch(display) != -1) {
    }
    if (!token) {
        fprintf(stderr, "activation-launch: the compositor issued no token\n");
        return 1;
    }
    // The token outlives its request object and this connection.
    wl_display_disconnect(display);
    setenv("XDG_ACTIVATION_TOKEN", token, 1);
    execvp(argv[1], argv + 1);
    perror("activation-launch");
    return 127;
}
