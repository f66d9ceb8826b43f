CSC First VERSION 1
  PURPOSE "the first block never ends"

CSC Second VERSION 1
  PURPOSE "the second does"
END
