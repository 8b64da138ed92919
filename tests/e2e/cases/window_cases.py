"""Window1 as the operator sees it: title, size, place, controls, focus walk, keys and About.
Wine only, every case: redo-velto-server has no window."""

from lib.cases import case
from lib.expect import CaseFailure, expect, expect_equal
from lib.rig import ABOUT, BTN_SET_COM, BTN_STOP_COM, EDIT4, INPUT_COM, TITLE

# Identifier: (text, class, x, y, width, height, enabled); width and height None where the
# control's size is not the test's to fix. The auto-size labels take the size of their caption in
# MS Sans Serif 8 pt (Wine's sserife.fon, linked into the prefix). Positions are in the parent's
# client area.
WINDOW1_CONTROLS = {
    1008: ("", "edit", 29, 51, 83, 23, True),
    1007: ("", "edit", 29, 80, 83, 23, True),
    1006: ("", "edit", 29, 110, 83, 23, True),
    1005: ("COM1", "edit", 123, 86, 65, 23, True),
    1004: ("", "edit", 125, 37, 61, 20, True),
    1003: ("Test port", "button", 120, 121, 74, 23, False),
    1002: (">", "button", 145, 66, 19, 18, True),
    1001: ("!", "button", 166, 66, 19, 18, False),
    1000: ("", "edit", 29, 24, 82, 22, True),
    1009: ("Sleep", "static", 127, 22, 27, 13, True),
    1010: ("Port", "static", 123, 71, 27, 16, True),
    1012: ("Space coordinates", None, 4, 3, 113, 141, True),
    1011: ("Settings", None, 119, 3, 77, 115, True),
}
GROUP_CONTROLS = {  # inside GroupCoordonate (1012), in its client area
    1013: ("X", "static", 8, 51, 7, 13, True),
    1014: ("Y", "static", 8, 82, 7, 13, True),
    1015: ("Z", "static", 9, 113, 7, 13, True),
    1016: ("i", "static", 11, 26, 2, 13, True),
}

# Identifier: (style, extended style) as the window reads them back.
LABEL, MULTI_EDIT, SINGLE_EDIT = (0x5400010C, 0x10), (0x540000C4, 0x210), (0x54000080, 0x210)
BUTTON_ON, BUTTON_OFF, GROUP = (0x54004300, 0x10), (0x5C004300, 0x10), (0x56000307, 0x10)
STYLES = {
    1008: MULTI_EDIT, 1007: MULTI_EDIT, 1006: MULTI_EDIT, 1005: MULTI_EDIT,
    1004: SINGLE_EDIT, 1000: SINGLE_EDIT,
    1003: BUTTON_OFF, 1002: BUTTON_ON, 1001: BUTTON_OFF,
    1009: LABEL, 1010: LABEL, 1013: LABEL, 1014: LABEL, 1015: LABEL, 1016: LABEL,
    1012: GROUP, 1011: GROUP,
}
WINDOW_STYLE = (0x16C80000, 0x00040101)

TAB_WALK = [1000, 1002, 1004, 1005, 1006, 1007, 1008, 1000]  # the link closed: 1001, 1003 off


def describe(control):
    left, top, right, bottom = control["rel"]
    return (control["text"], control["class"].lower(), left, top, right - left, bottom - top,
            control["enabled"])


def expect_control(control, wanted, what):
    seen = describe(control)
    text, kind, x, y, width, height, enabled = wanted
    wanted = (text, kind if kind else seen[1], x, y, width if width is not None else seen[4],
              height if height is not None else seen[5], enabled)
    expect_equal(seen, wanted, f"{what} (text, class, x, y, width, height, enabled)")


@case("window")
def layout(rig):
    rig.start(wait_server=False)
    window = rig.probe.info(rig.main)
    left, top, right, bottom = window["rect"]
    expect_equal(window["text"], TITLE, "the title")
    expect_equal((right - left, bottom - top), (206, 204), "the outer size")
    work = rig.probe.screen()["workarea"]
    centred = (work[0] + (work[2] - work[0]) // 2 - 103, work[1] + (work[3] - work[1]) // 2 - 102)
    expect_equal((left, top), centred, f"the position, centred on the work area {work}")

    for control_id, wanted in WINDOW1_CONTROLS.items():
        expect_control(rig.control(control_id), wanted, f"control {control_id}")
    group = rig.hwnd(1012)
    inside = {child["id"]: child for child in rig.probe.children(group)}
    for control_id, wanted in GROUP_CONTROLS.items():
        if control_id not in inside:
            raise CaseFailure(f"control {control_id} is not a child of the group box 1012")
        expect_control(inside[control_id], wanted, f"control {control_id} in the group box")
        expect(rig.probe.item(rig.main, control_id) is None,
               f"GetDlgItem(Window1, {control_id}) finds a control inside the group box")
    rig.wait_focus(1000)  # the focus goes to inputLinie as the window is shown

    expect_equal((window["style"], window["exstyle"]), WINDOW_STYLE, "Window1's styles")
    controls = {**{i: rig.control(i) for i in WINDOW1_CONTROLS}, **inside}
    for control_id, wanted in STYLES.items():
        seen = (controls[control_id]["style"], controls[control_id]["exstyle"])
        expect_equal(tuple(hex(v) for v in seen), tuple(hex(v) for v in wanted),
                     f"control {control_id}'s style and extended style")
    for hwnd, what in [(rig.main, "Window1")] + [(controls[i]["hwnd"], f"control {i}")
                                                  for i in (1000, 1002, 1009, 1012, 1013)]:
        font = rig.probe.font(hwnd)
        expect_equal((font["face"], font["height"], font["weight"]), ("MS Sans Serif", -11, 400),
                     f"{what}'s font (face, height at 96 dpi, weight)")


@case("window")
def tab_walk(rig):
    rig.start(wait_server=False)
    rig.probe.activate(rig.main)
    rig.wait_focus(TAB_WALK[0])
    for control_id in TAB_WALK[1:]:
        rig.probe.key("tab")
        rig.wait_focus(control_id)
    rig.probe.key("shift+tab")
    rig.wait_focus(1008)
    rig.probe.key("tab")
    rig.wait_focus(1000)
    rig.probe.key("tab")  # onto ">": the arrow keys walk too
    rig.wait_focus(BTN_SET_COM)
    rig.probe.key("down")
    rig.wait_focus(EDIT4)
    rig.probe.set_focus(rig.hwnd(BTN_SET_COM))
    rig.probe.key("up")
    rig.wait_focus(1000)


@case("window", "commands")
def keys_in_input_com_and_about(rig):
    rig.start(wait_server=False)
    rig.probe.activate(rig.main)
    rig.probe.set_focus(rig.hwnd(INPUT_COM))
    rig.probe.key("tab")  # Tab leaves the field and types nothing into it
    rig.wait_focus(1006)
    expect_equal(rig.text(INPUT_COM), "COM1", "inputCom after Tab")
    rig.probe.key("shift+tab")
    rig.wait_focus(INPUT_COM)
    rig.probe.key("return")  # Enter types nothing and presses nothing
    # F1 from the field: if Enter had opened a box, F1 would find a box open and do nothing.
    rig.probe.key("f1")
    about = rig.answer(ABOUT)
    expect_equal((about["caption"], about["owner"]), (ABOUT, rig.main), "the About box from F1")
    expect(about["text"] != "", "the About box has a text")
    expect_equal(rig.text(INPUT_COM), "COM1", "inputCom after Enter")
    rig.expect_no_boxes("after the About box")

    # The menu item "About\tF1" under "?", from the keyboard: Alt, open "?", take its first item.
    rig.wait_focus(INPUT_COM)
    for key in ("alt", "return", "return"):
        rig.probe.key(key)
    about = rig.answer(ABOUT)
    expect_equal(about["owner"], rig.main, "the owner of the About box from the menu")


@case("window", "commands")
def keys_on_buttons(rig):
    rig.start(wait_server=False)
    rig.probe.activate(rig.main)
    rig.wait_focus(1000)
    rig.probe.key("tab")
    rig.wait_focus(BTN_SET_COM)
    rig.probe.key("return")  # Enter on a focused button presses it
    box = rig.answer("SUCCES!")
    expect_equal(box["owner"], rig.main, "the owner of \"SUCCES!\"")
    rig.wait_buttons(True, "after Enter on \">\"")
    rig.probe.set_focus(rig.hwnd(BTN_STOP_COM))
    rig.probe.key("space")  # and Space
    rig.wait_buttons(False, "after Space on \"!\"")
