# Warnings for the project's own targets (not for imported ones).
set(RZK_WARNINGS -Wall -Wextra -Wno-unused-parameter)
