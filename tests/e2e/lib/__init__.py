"""The end-to-end rig: Wine prefix, Xvfb, probe, serial pty pair, HTTP clients."""
