// Reads a vCard file with ez-vcard (Debian's libez-vcard-java) and prints, as JSON, what it read of each
// card and every warning of its parser and of its validation against vCard 4.0.
//
// Usage: java -cp ez-vcard.jar:vinnie.jar:. ReadWithEzVcard CARDS.vcf
import ezvcard.Ezvcard;
import ezvcard.VCard;
import ezvcard.VCardVersion;
import ezvcard.io.ParseWarning;
import ezvcard.property.RawProperty;
import ezvcard.ValidationWarnings;
import com.github.mangstadt.vinnie.io.VObjectPropertyValues;
import java.io.File;
import java.util.ArrayList;
import java.util.List;

public class ReadWithEzVcard {
    static String json(String text) {
        if (text == null)
            return "null";
        StringBuilder out = new StringBuilder("\"");
        for (char c : text.toCharArray()) {
            if (c == '"' || c == '\\')
                out.append('\\').append(c);
            else if (c < 0x20)
                out.append(String.format("\\u%04x", (int) c));
            else
                out.append(c);
        }
        return out.append('"').toString();
    }

    // ez-vcard hands an extended property over as it stands in the file; it is text, so its escapes are
    // undone as ez-vcard's own parser (vinnie) undoes them for text.
    static String raw(VCard card, String name) {
        RawProperty property = card.getExtendedProperty(name);
        return property == null ? null : VObjectPropertyValues.unescape(property.getValue());
    }

    public static void main(String[] args) throws Exception {
        List<List<ParseWarning>> parseWarnings = new ArrayList<>();
        List<VCard> cards = Ezvcard.parse(new File(args[0])).warnings(parseWarnings).all();
        StringBuilder out = new StringBuilder("[\n");
        for (int i = 0; i < cards.size(); i++) {
            VCard card = cards.get(i);
            List<String> warnings = new ArrayList<>();
            for (ParseWarning w : parseWarnings.get(i))
                warnings.add("parse: " + w.toString());
            ValidationWarnings validation = card.validate(VCardVersion.V4_0);
            if (!validation.isEmpty())
                warnings.add("validate: " + validation.toString().replace("\n", " | "));
            String gender = null;
            if (card.getGender() != null) {
                String sex = card.getGender().getGender();
                String identity = card.getGender().getText();
                gender = (sex == null ? "" : sex) + (identity == null ? "" : ";" + identity);
            }
            out.append(i == 0 ? "" : ",\n").append("{");
            out.append("\"name\": ").append(json(card.getFormattedName() == null ? null : card.getFormattedName().getValue()));
            out.append(", \"phone\": ").append(json(card.getTelephoneNumbers().isEmpty() ? null : card.getTelephoneNumbers().get(0).getText()));
            out.append(", \"email\": ").append(json(card.getEmails().isEmpty() ? null : card.getEmails().get(0).getValue()));
            out.append(", \"address\": ").append(json(card.getAddresses().isEmpty() ? null : card.getAddresses().get(0).getStreetAddress()));
            out.append(", \"gender\": ").append(json(gender));
            out.append(", \"age\": ").append(json(raw(card, "X-VITACARD-AGE")));
            out.append(", \"who\": ").append(json(raw(card, "X-VITACARD-WHO")));
            out.append(", \"uid\": ").append(json(card.getUid() == null ? null : card.getUid().getValue()));
            out.append(", \"warnings\": [");
            for (int w = 0; w < warnings.size(); w++)
                out.append(w == 0 ? "" : ", ").append(json(warnings.get(w)));
            out.append("]}");
        }
        System.out.println(out.append("\n]"));
    }
}
