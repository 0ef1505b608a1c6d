// A recovery snapshot as counters wrote it before they forgot acknowledged sales: counters 1 and 2, twelve
// sales of milk, of which ten are acknowledged (the last two of them still claim), one refused and one open,
// and the announcement of counter 2 as that version stores it, an error.
#pragma once

#include <string_view>

namespace pos::coordinator {

// Holds one fixed Base64 text, split over adjacent string literals that the compiler joins without
// a separator, so the pieces must keep their order and a lost, added or swapped character changes
// the decoded bytes or makes them undecodable. The view's length leaves out the terminating null,
// and it points at static storage, so it stays valid for the whole run and nobody frees it. Being
// inline, it is one object however many sources include the header. The text has to be decoded
// from Base64 before its bytes can be read as a snapshot.
inline constexpr std::string_view kEarlierSnapshotBase64 =
    "H4sIAAAAAAAEA91a23LbRhL9FRWfha25X/RGUtLGVRvbZWf3xXLFc+mxWKZIhQS9cVz69z0DkJRM2wxSUbS1+yIRgxmgp8909+lu"
    "fB6t0/KWRmefRze0Stdh0T7Lo7P9xeh0tG6XK+oGu18YCZv2ermatZ+60f3V6O509JFW69lyMToT9nQ0W8zaWZjPfiM8sl1t6HTU"
    "hjindX1dWi5XebYIePrPmT7OUh1+82bU/2443rOi97N1S6t6wd++Pf1iDYRJH7oVN7P5B8wenTp3utjM56fscO6KftnQuu1f4KXP"
    "lmdqoo+5UUWEJloRG+aCKjJ6FgPhcd+RYxRMccILFWLhURjmWCgpi6ys4Fl7rC+Ma62KMsJY0pqVYnkMRWZbQmR49PTF88tnr368"
    "OMdvwYRpuGiEP2HsTIozZkZvT9+MjHfGsZybQpI1ShvIG+sv5vBEw62w9oiUWaaSuVI8xsB8EiQ9ea2JvOWBJ8mDSlnbxCIV6aRg"
    "yhQpTQxO+qBIDJSSGUaKmdKwYKnqMjZRpdJkq6IqOsuY0zEpSWQdTZQquqJJKBWThCCmFOehZat48CVon5R0VAKzsggnNX5Hl70c"
    "KKXnMQXhqUkkK+I+NCFAVJVcMEIDc1lh+R7iBZqEBgPESo58LkZJayhBwCIE5OCyWKaChG41JgsmoZXAKKisWKkKGIK4MFICFUiZ"
    "CbrkKTVBR9ZQ4rGETIblo4iTVzqRC8HFoqwSMkrLGUWTfdAmkgxJF4ODKrNR1kcSNuYoqGSSmsWBUlbEsNA2lmXeKFVc48lCoYlT"
    "8EZbb/MRXQos81mIgK2WqGCJLjLvkrPB5JBd4t5jozxE4zxxFyiHZDRUoItLsipgiC5tyVo5pxpvSDXKBNY4xhJEjUoIUjokdURK"
    "ScEkBUdhgmVJGUxPPhZnKGgpyGUrMuxSZRLRRiE9jJUy99EpjVMbBkqptJMUcSQ1sYLTqFzjqicqmSXngs4sV1i+dy7hrZKCT+Dw"
    "QcQ8CeMoGca9LSVanD6TZfaMwVfJrHzgpDlOuxGwAGJxqPVkpomTTA1ZbRoFlJoINcBjcaeEhZ7IHJFSCFiDxENidKSMwca8hiiW"
    "eCDpQgTgZCJcWnAJkidhhTIKXkQHIctQf6ng7Jg1qmGiAHF4Pvj3DCmN57lERt7VkPI9XfogLC+c4bSRU7LIIIrwyQqnczBKsFRs"
    "4kBEMbj2TLxYGZMOIUdn4PAHIi5EKbJo16TAoMsCUeFwSyO9ZhpO2FvvjkjpWCEO41EeZ65IqzO3LkWbi8oskOISuItChcHhG2Nj"
    "NNrLjL8aauVDdelga5FxmItgvlGWsSbCYnE4YyZ4apvKMV1qX5jj0YR6jDOCLGwxcRMdHA/2mDMvjkO9hnTyNmUo2ptis2MxIwRU"
    "9/G7Nn5ABtI8zG62/GHYcd2TBl6j7cDTs18k6qKBYO4XdW8aqNv9InHIZZabNi5/7YjPQCbz+QpM6nb+6Qq06wqk7HbT/hDW17i8"
    "GuGE5AC7tEXhmGuEfqMoSxg8KeFS0kKSVZa8LMYoB4dctJEOOqYoEGWuRqf16evNvO0fH0Obrsfz+TKFFkRwjdE3eOs3hjuqdjW6"
    "XS3zJoF1dvLUfV+N7t52T000u22fL7sbL1+8boQeX1xqzidWe3Y+uehevg5zsNNuzhB99Gs+LdLrNrTUP/ri+fmz53//+Z8v//Fi"
    "fN5N2NzOlwi59bElzNd0d3cHCgoCOl9ucgM7qsL/AZp2DAJu8SLShbRxMgnFPbikUiIxncF3rAdTCzo5ZTkVnTCcrOYqec8kj7I8"
    "KQRuKsbq4tyNJ5xbfT4+hGAIbX0MCOB/dhAM5KDHIICbk8WDu1CEI46SJw2yjNgMPxVqQCLKMBPvFMJTQcSC5/YBVBV4iehxjJ7Q"
    "CibewAym2l2K6cS46SEEQ/TxGBAgR9hBMJBgH4NA4eRoqcGhBGeWKlP3FEBmYAs+pZyVtiHBFYEZZPAZEWPWubIRzjV7Ykc0xXkB"
    "R9EXY6/U5JIfQjBEH48BASjcDoKB2cMxCEA/QGu4KshfNJiajDjlkcHdIz9jQXHE86QTCAwoJZG1SG+jD8DKSm3108YCM70cn4/5"
    "5bnmY6X9V7FgiD4eAwKkETsIBqZGxyBAaqWRCCeJ1EMi/oI1I6GKKSHPEsEjKmvtFA4dkk9wJcRumRKS0MKREEcdux09VTiecDUd"
    "Xxhk0NyJiXOHVjBEH48Bgb6HYGDedwwClgik39RgbDLSJe9R7UHGGzwqPjrymnFlF5ALJcGYJGcT+C5PiMgMScTTQqDVVOkx/J9k"
    "k4m69IcQDNHHY0CABHBnBQOT2mMQFJzkjPOOgKAK14757Ax3TnCZs3ch5Rp4azkrkCveJHgm+KeIzNtJ/sSxAOdjOj2/NIzZsUYR"
    "8BCCIfp4DAhQGtlBMDBjPwaB4ZIF+B2UvLJDkcgwZMgZhQ9UKqzjLGSJdB1MNKEealVBvQu1EfLBGGLK2W5HT+WILjyY/yW3HMUP"
    "MZmaQwiG6OMxIEDqvoNgYEJ5DAIU8XR1KQw1MdgDjCAjzydUSgiuHlVbqN0a8KLAPXOWu6yiTiqjIIPSmXracDyZTBUSFIEihrRT"
    "8xUpHaKPx4DA30MwMD3/BgTI+jCakCO/ArmZfezyQM7+xsDy6+iMVphSoa4D6Jm8r4nk9v5ys0DL4sH9DToV6K08Dzd11m7VdvTl"
    "9XLxYHjW0s3vp8x5hqYNXjO+qX/3r170b7ga/XRNJ30iDfm+lV9j+JcNWj1o4WA1x+X6wwa/rkYdBhv0bV6u0JGpN7GtLh2/DZ9u"
    "aNH+SOj99On2dPz6h27+rk+zTcN3l03Pi7fNl+3NIaj0B4HWtZPULdsqrV22SMYhFNDZ6eCnOoahXvvvV2GRd0NbxNab2C3cbgab"
    "bcOvD1V3d4exL8siKmSkfwxMV3oUVUEIbEbFjvPAMkP91wvtCminFihbu4y6CUriqGgVpO4Z4Wirlqcpi5xfcjeV47EW4wthvs7J"
    "h6v8j5dF6tGpjTgod1/m2SLd6WDA6bt7i9oK6zzn6egVlc2a8kn8dNLiFHf1lq4fNrBuNtSaxf+tNYsKyVNZ8xBUHsmat4g9sObt"
    "yO9bM1q01qGwjEo2qjXRkOCwZ5AZNG9Q6UdWBRvPktfaOigkl1RbWsjD0HhSTj2tNTvNz8XU64m8RJeX90zqQZFzuMr/G9YsHlpz"
    "R4ZQqd86gb4+v61sj6c/PfvXRR+ta8Me3w70dBGzPo/qfs+u2rJcvad2fSbq2MVqhQ8TNosPi+W/Fycfw2qGCHby7rKf8+70hH69"
    "pdTCeSCknizLybtXy/r1AO68e40CXvcfz63/z6nQatWPjdOHOjRdLsp8ltr6G14Iwlz3P0N+V79s6EQa4kqrrC/wZcLnPqbUHw+p"
    "RB9SUUruicSWEWxpRB/H8J1DRyL29x5QiMOxjkDsBjv6UD3xV/X23Yxd2Ozj3/Z1lThAtTvagP7L3m3XT0H6zyt2hKHyhepgcAcT"
    "91RhzxRGXxAFzKo0ATN3rKD7ZmR3sf3Mo/s6o7sxSMF4/44c7PbVU4Oq690OOxaw3eA9Ldhpf+dGdtd7J9KtACO4JwTYwp+lA932"
    "KxmoAh62Qo7i9RUQ4GJQ5bYzAtFqX+SQAOB1vcPA/aEK3TmL+sgv+iEV5G035L4ZsjWHIb6obvmoOXRu/H/YHMRfaA6DFPynzKHX"
    "/r059NfHzeHPxtO/2BwOI+hDcxiq0D9mDnAXN3QT8e1bZ8yz+gXdfYe8c2zf+PDg0BPenSJk1KX166t+/sOldXTnN79cKtAwvfsP"
    "yElK9conAAA=";

}  // namespace pos::coordinator
