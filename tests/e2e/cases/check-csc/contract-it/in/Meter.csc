CSC Meter VERSION 1
  STATUS RATIFIED BY D-1
  PURPOSE "counts the water that flows"
  STATE total: Integer INITIAL 0
  GUARANTEE g1: VERBAL "counts every litre"
                VERIFY BY JUDGEMENT "the installer, with a bucket"
  GUARANTEE g2 DETAILS g1: ALWAYS total >= 0
  GUARANTEE g3 STATUS HYPOTHESIS: ALWAYS total < 1000
  ASSUME a-1 STATUS RATIFIED BY D-4: VERBAL "the pipe is full"
    VERIFY BY INSPECTION "a look at the gauge"
  ASSUME a2 STATUS RATIFIED BY 4: ALWAYS total >= 0
  ASSUME a3 DETAILS a-1 STATUS RATIFIED: VERBAL "no air in the pipe"
    VERIFY BY JUDGEMENT "the plumber"
  GUARANTEE g4: VERBAL "never overflows"
  GUARANTEE g5: VERBAL "resets at midnight" VERIFY BY WITNESS "the night guard"
  GUARANTEE g6 STATUS APPROVED: ALWAYS total >= 0
  GUARANTEE ALWAYS total > 0
  GUARANTEE END: ALWAYS total > 0
  GUARANTEE g1: ALWAYS total < 2000
  GUARANTEE total: ALWAYS total < 3000
  GUARANTEE g7 DETAILS nowhere: ALWAYS total < 4000
  GUARANTEE g8 DETAILS g9: ALWAYS total < 10
  GUARANTEE g9 DETAILS g10: ALWAYS total < 20
  GUARANTEE g10 DETAILS g8: ALWAYS total < 30
  GUARANTEE g11 DETAILS g8: ALWAYS total < 40
  GUARANTEE g12 DETAILS g12: ALWAYS total < 50
  GUARANTEE g13:
  ASSUME a4: (total
    >= 0)
END

-- A block whose header is not valid: none of its lines is contract.
CSC bad-name VERSION 1
  STATUS RATIFIED BY D-2
  PURPOSE "shows a header that does not follow its form"
  GUARANTEE h1 STATUS RATIFIED BY D-3: VERBAL "holds" VERIFY BY JUDGEMENT "a person"
  GUARANTEE h2: VERBAL "holds too" VERIFY BY JUDGEMENT "a person"
END
