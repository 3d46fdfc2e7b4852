"""What the program's own pages (the error page, and the page in place of one that keeps crashing)
show in the window, read from the screen."""
import subprocess

# Their background in the desktop's light and dark style, and their button's colour.
LIGHT, DARK, BUTTON = "FAFAFA", "242424", "3584E4"


def host_page_on_screen(driver):
    """The colour of the window's background, and where the program's page has its button if it shows one."""
    shot = driver.screenshot("screen")
    box = subprocess.run(["convert", shot, "-crop", "1200x820+0+0", "-fill", "black", "+opaque", f"#{BUTTON}",
                          "-format", "%@", "info:"], capture_output=True, text=True, check=True).stdout
    size, x, y = box.split("+")
    width, height = map(int, size.split("x"))
    button = (int(x) + width // 2, int(y) + height // 2) if width > 40 and height > 20 else None
    return driver.colour_at(shot, 40, 780), button
